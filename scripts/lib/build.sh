# Sourced by scripts/test and scripts/run: configure and build into $BUILD_DIR.
BUILD_DIR="${GLOAMER_BUILD_DIR:-build}"

# Let ccache share compiled objects between checkouts in different folders (CI builds a fresh clone).
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

# build_gloamer [target...]: everything when no target is named; GLOAMER_BUILD_JOBS caps the parallel
# compiles (all cores by default) when several checkouts build on one machine.
build_gloamer() {
  # GLOAMER_CMAKE_ARGS: further configure options (scripts/test --sanitize passes its own).
  # shellcheck disable=SC2086
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${GLOAMER_BUILD_TYPE:-RelWithDebInfo}" \
    ${GLOAMER_CMAKE_ARGS:-} >/dev/null
  local targets=()
  local t
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$BUILD_DIR" -j"${GLOAMER_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
}
