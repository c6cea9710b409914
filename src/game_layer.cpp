// The game layer library; its units join it as they are built.
