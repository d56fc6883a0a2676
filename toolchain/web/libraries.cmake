# The outside libraries of the web build, under the names the desktop build
# finds them by (CMakeLists.txt), made from what scripts/web-deps built into
# MORVA_WEB_DEPS (default build-web/deps/prefix): static WebAssembly
# libraries from Debian's source packages, and Debian's header-only
# nlohmann-json and CLI11 linked in beside them.
# MORVA_WEB_THREADS OFF is the page for a browser that gives no threads (no
# cross-origin isolation): its libraries are the set built without -pthread
# (build-web/deps/prefix-st), for emscripten cannot link the two kinds.
option(MORVA_WEB_THREADS "Build the web page with threads (it then needs the cross-origin isolation headers)" ON)
if(MORVA_WEB_THREADS)
  set(MORVA_WEB_DEPS_DEFAULT "${CMAKE_SOURCE_DIR}/build-web/deps/prefix")
else()
  set(MORVA_WEB_DEPS_DEFAULT "${CMAKE_SOURCE_DIR}/build-web/deps/prefix-st")
endif()
set(MORVA_WEB_DEPS "${MORVA_WEB_DEPS_DEFAULT}" CACHE PATH
  "Where scripts/web-deps installed the web build's libraries")
if(NOT EXISTS "${MORVA_WEB_DEPS}/lib/libBulletDynamics.a")
  message(FATAL_ERROR "No web libraries in ${MORVA_WEB_DEPS}: run `make web-deps` (scripts/web-deps)")
endif()

function(morva_web_library name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set(libs)
  foreach(lib ${ARGN})
    list(APPEND libs "${MORVA_WEB_DEPS}/lib/lib${lib}.a")
  endforeach()
  set_target_properties(${name} PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${MORVA_WEB_DEPS}/include"
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${MORVA_WEB_DEPS}/include"
    INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()

morva_web_library(nlohmann_json::nlohmann_json)
morva_web_library(CLI11::CLI11)
morva_web_library(ZLIB::ZLIB z)
morva_web_library(SQLite::SQLite3 sqlite3)
morva_web_library(PkgConfig::SPNG spng z)
morva_web_library(PkgConfig::DEFLATE deflate)
morva_web_library(PkgConfig::TURBOJPEG turbojpeg)
morva_web_library(PkgConfig::BULLET BulletSoftBody BulletDynamics BulletCollision LinearMath)
set_property(TARGET PkgConfig::BULLET APPEND PROPERTY
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${MORVA_WEB_DEPS}/include/bullet")
set_property(TARGET PkgConfig::BULLET APPEND PROPERTY
  INTERFACE_INCLUDE_DIRECTORIES "${MORVA_WEB_DEPS}/include/bullet")

# Threads: the engine's background workers, the log file's writer and the
# simulated SDKs' event pump are threads; the page runs them where the
# browser allows threads (served with the cross-origin isolation headers).
# Without threads (MORVA_NO_THREADS) the same work runs on the main thread,
# folded into the frame (platform/core/background.h, sliced_jobs.h).
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)
if(MORVA_WEB_THREADS)
  set_target_properties(Threads::Threads PROPERTIES
    INTERFACE_COMPILE_OPTIONS "-pthread"
    INTERFACE_LINK_OPTIONS "-pthread")
else()
  set_target_properties(Threads::Threads PROPERTIES
    INTERFACE_COMPILE_DEFINITIONS "MORVA_NO_THREADS")
endif()

# <coroutine>, and std::bit_cast and from_chars of a double, for clang 14's
# library (toolchain/web/include), first on the include path.
add_library(morva_web_compat INTERFACE)
target_include_directories(morva_web_compat SYSTEM BEFORE INTERFACE
  "${CMAKE_SOURCE_DIR}/toolchain/web/include")
# clang 14 warns that the experimental traits are deprecated, at every routine.
target_compile_options(morva_web_compat INTERFACE -Wno-deprecated-experimental-coroutine)
# The driver refuses a command by throwing; emscripten leaves exceptions out
# unless asked.
target_compile_options(morva_web_compat INTERFACE -fexceptions)
target_link_options(morva_web_compat INTERFACE -fexceptions)
