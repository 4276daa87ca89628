# BLAKE3 from the C sources Debian ships inside librust-blake3-dev, built as a
# static library with its x86-64 Unix assembly.
file(GLOB _blake3_dirs LIST_DIRECTORIES true /usr/share/cargo/registry/blake3-*/c)
list(SORT _blake3_dirs)
list(REVERSE _blake3_dirs)
list(GET _blake3_dirs 0 BLAKE3_C_DIR)
if(NOT EXISTS ${BLAKE3_C_DIR}/blake3.h)
  message(FATAL_ERROR "BLAKE3 C sources not found; run scripts/install-deps.sh (librust-blake3-dev)")
endif()
add_library(talvo_blake3 STATIC
  ${BLAKE3_C_DIR}/blake3.c
  ${BLAKE3_C_DIR}/blake3_dispatch.c
  ${BLAKE3_C_DIR}/blake3_portable.c
  ${BLAKE3_C_DIR}/blake3_sse2_x86-64_unix.S
  ${BLAKE3_C_DIR}/blake3_sse41_x86-64_unix.S
  ${BLAKE3_C_DIR}/blake3_avx2_x86-64_unix.S
  ${BLAKE3_C_DIR}/blake3_avx512_x86-64_unix.S)
target_include_directories(talvo_blake3 SYSTEM PUBLIC ${BLAKE3_C_DIR})
set_target_properties(talvo_blake3 PROPERTIES POSITION_INDEPENDENT_CODE ON)
# Third-party code: keep our warning flags off it.
target_compile_options(talvo_blake3 PRIVATE -w)
