/*
 * Keeps the set of movie entities; null is never registered and always counts as no movie, and
 * unregistering an absent entity does nothing.
 */
#include "framework/Entity/MovieRegistry.h"

#include <unordered_set>

namespace PlinthFramework {
namespace {
// Main thread only, as every entity is.
std::unordered_set<const CEntity*>& Movies() {
    // A function-local static, so it is built on the first call.
    static std::unordered_set<const CEntity*> movies;
    return movies;
}
}  // namespace

void RegisterMovieEntity(CEntity* entity) {
    if (entity) Movies().insert(entity);
}

void UnregisterMovieEntity(CEntity* entity) { Movies().erase(entity); }

bool IsMovieEntity(const CEntity* entity) { return entity && Movies().count(entity) != 0; }

}  // namespace PlinthFramework
