# Debian's RapidJSON 1.1 headers, copied into the build with four faults mended; everything that
# parses or writes JSON includes the copy. A RapidJSON that has mended them itself is copied as it is.
# - The SSE2 string scans of the reader and the writer let the control characters U+001A to U+001F
#   pass (they compare with 0x19, not 0x1F): the writer then left an ESC of copied terminal output
#   unescaped, and the file it wrote failed to parse wherever the reader's byte-wise path met it. The
#   writer now escapes them all; the reader takes a raw control character in a string as it is,
#   wherever it falls, so every file written before reads.
# - The stack's room check adds to a null pointer before the first allocation: undefined behaviour
#   that UBSan stops on at the first parse.
# - A string reference's copy assignment writes a const member; no compiler instantiates it, but clang
#   19 rejects its body, which the fuzz build needs.
# configure_file rewrites a header only when its text changes, so a new configure rebuilds nothing.
set(_rapidjson_source ${RAPIDJSON_INCLUDE_DIR}/rapidjson)
set(_rapidjson_copy ${PROJECT_BINARY_DIR}/rapidjson-headers)

# Each text to find, and what takes its place. The texts hold semicolons, so they are no CMake list.
set(_from_1 "{ 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19, 0x19 }")
set(_to_1 "{ 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F }")
set(_from_2 "if (RAPIDJSON_UNLIKELY(stackTop_ + sizeof(T) * count > stackEnd_))")
set(_to_2 "if (RAPIDJSON_UNLIKELY(static_cast<std::ptrdiff_t>(sizeof(T) * count) > (stackEnd_ - stackTop_)))")
set(_from_3 "GenericStringRef& operator=(const GenericStringRef& rhs) { s = rhs.s; length = rhs.length; }")
set(_to_3 "GenericStringRef& operator=(const GenericStringRef& rhs) = delete;")
set(_from_4 "else if (RAPIDJSON_UNLIKELY(static_cast<unsigned>(c) < 0x20)) { // RFC 4627: unescaped = %x20-21 / %x23-5B / %x5D-10FFFF")
set(_to_4 "else if (RAPIDJSON_UNLIKELY(c == '\\0')) { // a raw control character is taken as it is")

file(GLOB_RECURSE _rapidjson_headers RELATIVE ${_rapidjson_source} ${_rapidjson_source}/*.h)
foreach(_header IN LISTS _rapidjson_headers)
  file(READ ${_rapidjson_source}/${_header} _text)
  foreach(_mend RANGE 1 4)
    string(REPLACE "${_from_${_mend}}" "${_to_${_mend}}" _text "${_text}")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/rapidjson-staging/${_header} "${_text}")
  configure_file(${PROJECT_BINARY_DIR}/rapidjson-staging/${_header} ${_rapidjson_copy}/rapidjson/${_header}
    COPYONLY)
endforeach()

set(RAPIDJSON_INCLUDE_DIR ${_rapidjson_copy})
