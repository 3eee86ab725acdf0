#!/usr/bin/env bash
# The Markdown files' relative links and #anchors, checked by remark with
# remark-validate-links at the versions pinned in link_checker/ (package.json
# and its lock). Web links are not followed: the check runs offline.
#   link_check.sh install       installs the checker into the cache (npm ci),
#                               once per lock file; needs node and npm
#   link_check.sh check SRC     checks every Markdown file under SRC, except
#                               build trees; fails on any link or anchor that
#                               does not resolve. 77: the checker is not
#                               installed, or node is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
cache=${VANTREL_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vantrel}/link-checker
# One folder per lock file, so a new pin never runs an old install.
stamp=$(cat "$here/link_checker/package.json" "$here/link_checker/package-lock.json" | sha256sum | cut -c1-16)
prefix=$cache/$stamp
remark=$prefix/node_modules/.bin/remark
plugin=$prefix/node_modules/remark-validate-links/index.js

install_checker() {
  command -v npm >/dev/null || { echo "link_check.sh: npm is missing" >&2; exit 1; }
  mkdir -p "$cache"
  # Several builds and users may install at once; the first one does it.
  exec 9>"$cache/lock"
  flock 9
  [ -x "$remark" ] && [ -f "$plugin" ] && return 0
  rm -rf "$prefix.new"
  mkdir -p "$prefix.new"
  cp "$here/link_checker/package.json" "$here/link_checker/package-lock.json" "$prefix.new/"
  (cd "$prefix.new" && npm ci --no-audit --no-fund --loglevel=error)
  rm -rf "$prefix"
  mv "$prefix.new" "$prefix"
}

markdown_files() {
  find "$1" -type d \( -name 'build*' -o -name .git -o -name node_modules -o -name out \) -prune \
       -o -name '*.md' -type f -print | sort
}

check() {
  local src=$1
  command -v node >/dev/null || { echo "link_check.sh: node is missing (scripts/bootstrap test installs it)"; exit 77; }
  [ -x "$remark" ] || { echo "link_check.sh: the checker is not installed: $0 install"; exit 77; }
  mapfile -t files < <(markdown_files "$src")
  [ ${#files[@]} -gt 0 ] || { echo "link_check.sh: no Markdown file under $src" >&2; exit 1; }
  echo "checking ${#files[@]} Markdown files under $src"
  # --no-config: no .remarkrc of the tree or above it changes the rules;
  # repository:false: links are checked as files here, not as web pages.
  # --frail: a warning (a link that does not resolve) fails the run.
  (cd "$src" && "$remark" --no-config --no-color --quiet --frail --no-stdout \
     --use "$plugin=repository:false" "${files[@]#"$src"/}")
}

case ${1:-} in
  install) install_checker ;;
  check) [ $# -eq 2 ] || { echo "usage: $0 check SRC" >&2; exit 2; }; check "$2" ;;
  *) echo "usage: $0 install | check SRC" >&2; exit 2 ;;
esac
