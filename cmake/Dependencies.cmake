# Every outside library the layers use, as imported targets.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL EGL GLX)
find_package(X11 REQUIRED)

pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(SDL2_IMAGE REQUIRED IMPORTED_TARGET SDL2_image)
# JPEG images are decoded straight into textures through libjpeg-turbo itself.
pkg_check_modules(LIBJPEG REQUIRED IMPORTED_TARGET libjpeg)
# So are PNG images, through libpng.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(TINYXML REQUIRED IMPORTED_TARGET tinyxml)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(OGG REQUIRED IMPORTED_TARGET ogg)
pkg_check_modules(THEORA REQUIRED IMPORTED_TARGET theoradec)
# Only tests and benchmarks encode: they make their clips on the spot.
pkg_check_modules(THEORAENC REQUIRED IMPORTED_TARGET theoraenc)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbis)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(OPENMPT REQUIRED IMPORTED_TARGET libopenmpt)

find_package(Boost 1.74 REQUIRED COMPONENTS filesystem system thread date_time)

# luabind is built from Debian's source package against Lua 5.1 by scripts/setup.sh,
# into the user's cache; set-up hands its folder over as LUABIND_ROOT.
set(LUABIND_ROOT "" CACHE PATH "luabind built against Lua 5.1 (scripts/setup.sh sets it)")
if(NOT LUABIND_ROOT)
  message(FATAL_ERROR "LUABIND_ROOT is not set: run scripts/setup.sh, which builds luabind and configures the build")
endif()
# A build folder moved to another luabind looks for the library there again.
if(NOT LUABIND_ROOT STREQUAL "${LUABIND_ROOT_SEARCHED}")
  unset(LUABIND_LIBRARY CACHE)
endif()
find_library(LUABIND_LIBRARY NAMES luabind PATHS "${LUABIND_ROOT}/lib" NO_DEFAULT_PATH REQUIRED)
set(LUABIND_ROOT_SEARCHED "${LUABIND_ROOT}" CACHE INTERNAL "the LUABIND_ROOT that LUABIND_LIBRARY was found in")
add_library(luabind::luabind STATIC IMPORTED)
set_target_properties(luabind::luabind PROPERTIES
  IMPORTED_LOCATION "${LUABIND_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${LUABIND_ROOT}/include"
  INTERFACE_LINK_LIBRARIES "PkgConfig::LUA51;Boost::boost")
# utfcpp is header-only: /usr/include/utf8cpp
find_path(UTFCPP_INCLUDE_DIR NAMES utf8.h PATHS /usr/include/utf8cpp REQUIRED)
add_library(utfcpp INTERFACE)
target_include_directories(utfcpp INTERFACE "${UTFCPP_INCLUDE_DIR}")
