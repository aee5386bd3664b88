#!/usr/bin/env bash
# The house format: .clang-format at the repository root, applied with Debian's clang-format 14
# to our C, C++ and Objective-C++ sources.
#
#   tools/format.sh           formats every source file in place
#   tools/format.sh --check   changes nothing; lists the files that differ and fails if any do
#
# Generated files (a "do not edit" note in their first lines) are left as their generators
# write them. CLANG_FORMAT names another binary.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=apply
case "${1:-}" in
  "") ;;
  --check) mode=check ;;
  *) echo "usage: tools/format.sh [--check]" >&2; exit 2 ;;
esac

clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "format.sh: $clang_format not found (tools/setup-debian.sh installs it)" >&2
  exit 2
fi
version=$("$clang_format" --version | sed -n 's/.*version \([0-9]*\).*/\1/p')
if [ "$version" != 14 ]; then
  echo "format.sh: warning: $clang_format is version ${version:-unknown}; the house format is defined with version 14" >&2
fi

dirs=(bench editor engine platform processor tests tools)
patterns=()
for d in "${dirs[@]}"; do
  for ext in c cc cpp h hpp m mm; do
    patterns+=("$d/*.$ext")
  done
done

# Tracked and new (not ignored) files; outside a git checkout, whatever is there.
list_sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard -- "${patterns[@]}"
  else
    find "${dirs[@]}" -type f \( -name '*.c' -o -name '*.cc' -o -name '*.cpp' -o -name '*.h' \
      -o -name '*.hpp' -o -name '*.m' -o -name '*.mm' \) -print0 2>/dev/null
  fi
}

files=()
while IFS= read -r -d '' f; do
  [ -f "$f" ] || continue # deleted in the working tree
  head -n 5 "$f" | grep -qi 'do not edit' && continue
  files+=("$f")
done < <(list_sources | sort -z -u)

if [ ${#files[@]} -eq 0 ]; then
  exit 0
fi

if [ "$mode" = apply ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 16 -P "$(nproc)" "$clang_format" -i --style=file
  exit 0
fi

# A file differs when clang-format's output is not the file itself.
export clang_format
differing=$(printf '%s\0' "${files[@]}" | xargs -0 -n 1 -P "$(nproc)" sh -c \
  '"$clang_format" --style=file "$1" | cmp -s - "$1" || echo "$1"' sh | sort)
if [ -n "$differing" ]; then
  echo "Not in the house format (run tools/format.sh):" >&2
  echo "$differing" | sed 's/^/  /' >&2
  exit 1
fi
