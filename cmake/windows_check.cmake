# The Windows compile check (the windows-check preset, with the MinGW-w64
# toolchain file): the core and the shell's window-free sources compiled for
# Windows into object libraries, warnings as errors. Nothing is linked, so no
# Windows build of a third-party library is needed, only headers that suit
# Windows; the sources that need any other are left out below.

# Third-party headers come from their Debian folders, each linked into a folder
# of the build: the build machine's /usr/include as a whole holds Linux system
# headers that must never stand in for Windows ones. These are header-only
# libraries, or libraries whose headers configure themselves for the target
# (ICU, libsodium, libplist, libarchive, liblzma, libzip, zlib: each picks its
# Windows types and DLL declarations from _WIN32). libzip's and zlib's
# generated configuration headers hold nothing of Linux's: zipconf.h only the
# version and <inttypes.h> types, zconf.h only that <unistd.h> and <stdarg.h>
# exist (MinGW has both), which makes z_off_t the C runtime's 32-bit off_t,
# the long that zlib's own Windows builds use.
set(VELTRO_THIRD_PARTY_INCLUDE_ROOT /usr/include CACHE PATH "Where the Debian library headers are")
set(VELTRO_WINDOWS_HEADER_FOLDERS nlohmann tl fmt spdlog unicode sodium plist lzma)
set(VELTRO_WINDOWS_HEADER_FILES sodium.h archive.h archive_entry.h lzma.h zip.h zipconf.h zlib.h zconf.h)
set(VELTRO_WINDOWS_HEADERS ${CMAKE_BINARY_DIR}/third-party-headers)
file(MAKE_DIRECTORY ${VELTRO_WINDOWS_HEADERS})
foreach(entry ${VELTRO_WINDOWS_HEADER_FOLDERS} ${VELTRO_WINDOWS_HEADER_FILES})
  if(NOT EXISTS ${VELTRO_THIRD_PARTY_INCLUDE_ROOT}/${entry})
    message(FATAL_ERROR "windows-check: ${VELTRO_THIRD_PARTY_INCLUDE_ROOT}/${entry} is missing (tools/setup.sh installs it)")
  endif()
  file(CREATE_LINK ${VELTRO_THIRD_PARTY_INCLUDE_ROOT}/${entry} ${VELTRO_WINDOWS_HEADERS}/${entry} SYMBOLIC)
endforeach()

add_library(veltro_windows_flags INTERFACE)
target_link_libraries(veltro_windows_flags INTERFACE veltro_build_flags)
# -O1: unoptimised objects hold more section names than the assembler's COFF
# string table can take, and the flow-based warnings need optimisation;
# -mbig-obj lifts COFF's limit of 32768 sections.
target_compile_options(veltro_windows_flags INTERFACE -Werror -O1 -Wa,-mbig-obj)
# The wide Win32 calls; no min and max macros from windows.h. fmt header-only;
# spdlog as its compiled library sees it (declarations only), because its
# header-only form would bring windows.h into every file that logs.
target_compile_definitions(veltro_windows_flags INTERFACE
  UNICODE _UNICODE NOMINMAX _WIN32_WINNT=0x0A00
  FMT_HEADER_ONLY SPDLOG_COMPILED_LIB
  VELTRO_VERSION="${PROJECT_VERSION}")
target_include_directories(veltro_windows_flags SYSTEM INTERFACE ${VELTRO_WINDOWS_HEADERS})

# Left out, each for a library without headers for Windows here:
set(VELTRO_WINDOWS_LEFT_OUT
  # OpenSSL: its configuration header is generated for Linux x86-64
  # (/usr/include/x86_64-linux-gnu/openssl/configuration.h).
  core/catalog/load.cpp
  core/download/download_file.cpp
  core/util/hash.cpp
  # libcurl: its headers are installed for Linux x86-64 only
  # (/usr/include/x86_64-linux-gnu/curl).
  core/download/http_client.cpp
  # librnp: rnp_export.h is generated for an ELF build (visibility
  # attributes, no DLL import).
  core/verify/openpgp.cpp
  # libjpeg and libtiff: jconfig.h and tiffconf.h are generated for Linux
  # x86-64 (/usr/include/x86_64-linux-gnu).
  core/util/image.cpp
  core/printcheck/jpeg_decode.cpp
  core/printcheck/tiff_reader.cpp
  # libpng, libwebp and lcms2: not among the Windows header folders above.
  core/printcheck/png_reader.cpp
  core/printcheck/webp_reader.cpp
  core/printcheck/icc.cpp
  # librsvg, cairo and fontconfig: no Windows headers here.
  core/library/svg_preview.cpp
  core/printcheck/colour.cpp
  core/printcheck/png_writer.cpp
)

file(GLOB_RECURSE VELTRO_WINDOWS_CORE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/core/*.cpp)
foreach(source ${VELTRO_WINDOWS_LEFT_OUT})
  list(REMOVE_ITEM VELTRO_WINDOWS_CORE_SOURCES ${PROJECT_SOURCE_DIR}/${source})
endforeach()
add_library(veltro_core_windows OBJECT ${VELTRO_WINDOWS_CORE_SOURCES})
target_include_directories(veltro_core_windows PUBLIC ${PROJECT_SOURCE_DIR}/core)
target_link_libraries(veltro_core_windows PUBLIC veltro_windows_flags)

# The shell's sources outside the GTK window layer, as veltro_desktop has them.
file(GLOB VELTRO_WINDOWS_DESKTOP_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/desktop/commands/*.cpp
  ${PROJECT_SOURCE_DIR}/desktop/updater/*.cpp
  ${PROJECT_SOURCE_DIR}/desktop/*.cpp)
list(REMOVE_ITEM VELTRO_WINDOWS_DESKTOP_SOURCES ${PROJECT_SOURCE_DIR}/desktop/main.cpp)
add_library(veltro_desktop_windows OBJECT ${VELTRO_WINDOWS_DESKTOP_SOURCES})
target_include_directories(veltro_desktop_windows PUBLIC ${PROJECT_SOURCE_DIR}/desktop)
target_link_libraries(veltro_desktop_windows PUBLIC veltro_core_windows)
