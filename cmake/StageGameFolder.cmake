# Makes the game folder beside the program: its "app.ini" and one link in its "data"
# folder for every entry of the repository's data folder. Folders the build writes
# itself (generated sounds and video) sit beside those links as real folders, so
# nothing generated lands in the source tree.
#   cmake -DSOURCE_DIR=<repository> -DGAME_FOLDER=<folder> -P StageGameFolder.cmake
cmake_minimum_required(VERSION 3.25)

function(link_entry target link)
  if(IS_SYMLINK "${link}")
    file(READ_SYMLINK "${link}" current)
    if(current STREQUAL target)
      return()
    endif()
    file(REMOVE "${link}")
  elseif(EXISTS "${link}")
    message(FATAL_ERROR "${link} is in the way of the game folder's link to ${target}; remove it")
  endif()
  file(CREATE_LINK "${target}" "${link}" SYMBOLIC)
endfunction()

file(MAKE_DIRECTORY "${GAME_FOLDER}/data")
link_entry("${SOURCE_DIR}/game/app.ini" "${GAME_FOLDER}/app.ini")

file(GLOB entries RELATIVE "${SOURCE_DIR}/data" "${SOURCE_DIR}/data/*")
foreach(entry IN LISTS entries)
  link_entry("${SOURCE_DIR}/data/${entry}" "${GAME_FOLDER}/data/${entry}")
endforeach()

# A link whose entry left the repository would keep serving a file that no longer ships.
file(GLOB staged RELATIVE "${GAME_FOLDER}/data" "${GAME_FOLDER}/data/*")
foreach(entry IN LISTS staged)
  if(IS_SYMLINK "${GAME_FOLDER}/data/${entry}" AND NOT EXISTS "${SOURCE_DIR}/data/${entry}")
    file(REMOVE "${GAME_FOLDER}/data/${entry}")
  endif()
endforeach()
