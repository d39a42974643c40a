# shellcheck shell=bash
# Sourced by the scripts in this folder, not a command: the top folder, the number of parallel
# jobs, and the configuration of the build folders that more than one script uses.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# PARTFAM_JOBS overrides the processor count, for a machine whose share of them is smaller.
jobs="${PARTFAM_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# A build folder made by another generator cannot be reconfigured with Ninja; it is started afresh.
fresh_unless_ninja() {
  if [[ -f "$1/CMakeCache.txt" ]] && ! grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$1/CMakeCache.txt"; then
    rm -rf "$1"
  fi
}

# configure DIR CMAKE-ARGUMENTS...: configures DIR from the top folder with Ninja, printing only
# warnings and errors.
configure() {
  local dir="$1"
  shift
  fresh_unless_ninja "$dir"
  cmake -S "$root" -B "$dir" -G Ninja --log-level=WARNING "$@" >/dev/null
}

# build-fuzz/: the libFuzzer targets with clang, and the tour, whose value-cache file seeds the
# cache-file target. scripts/test and scripts/fuzz share it, so the options are given in full:
# neither undoes the other's configuration.
configure_fuzz() {
  CC=clang CXX=clang++ configure build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPARTFAM_BUILD_FUZZ=ON \
    -DPARTFAM_BUILD_EXAMPLES=ON -DPARTFAM_BUILD_TESTS=OFF -DPARTFAM_BUILD_TOOLS=OFF -DPARTFAM_BUILD_BENCH=OFF \
    -DPARTFAM_SANITIZE=OFF -DPARTFAM_WERROR=OFF
}

# build_quietly DIR [CMAKE --build ARGUMENTS...]: builds with the output in DIR/build.log; on a
# failure prints it without ninja's step lines, names the log and fails.
build_quietly() {
  local dir="$1"
  shift
  if ! cmake --build "$dir" -j"$jobs" "$@" >"$dir/build.log" 2>&1; then
    grep -Ev '^\[[0-9]+/[0-9]+\] ' "$dir/build.log" >&2 || true
    echo "the build in $dir failed; its whole output is in $dir/build.log" >&2
    return 1
  fi
}
