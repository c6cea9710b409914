// Which entities are movies. A movie entity registers itself for its whole life, so
// that the application can stop and resume the movies among the entities when the
// window loses and regains the focus without knowing the movie class.
#pragma once

namespace PlinthFramework {

class CEntity;

void RegisterMovieEntity(CEntity* entity);
void UnregisterMovieEntity(CEntity* entity);
bool IsMovieEntity(const CEntity* entity);

}  // namespace PlinthFramework
