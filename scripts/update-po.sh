#!/usr/bin/env bash
# Brings the message catalogs up to date with the sources: xgettext collects
# every text written as KitText("..."), KitTextShiftJis("...") or
# KitTextSource("...") into po/tessel.pot, and msgmerge carries the new and
# changed texts into each po/<language>.po of po/LINGUAS (a changed text is
# marked fuzzy, a text no longer used becomes an obsolete #~ entry).
# Translators then fill the empty and fuzzy msgstr lines. The build compiles
# the .po files; the .pot is only the translators' template.
# usage: scripts/update-po.sh               (template and catalogs)
#        scripts/update-po.sh --pot-only OUT  (the template alone, into OUT; the tests use it)
set -euo pipefail
pot=po/tessel.pot
if [[ ${1:-} == --pot-only ]]; then pot=$(realpath -m "$2"); fi
cd "$(dirname "$0")/.."
version=$(sed -n 's/^project(Tessel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
mapfile -t sources < <(find platform shell match tools \( -name '*.cpp' -o -name '*.h' \) | LC_ALL=C sort)
xgettext --language=C++ --from-code=UTF-8 \
  --keyword= --keyword=KitText --keyword=KitTextShiftJis:1 --keyword=KitTextSource \
  --add-comments=TRANSLATORS: --add-location=file \
  --package-name=Tessel --package-version="$version" \
  --copyright-holder="Tessel developers" --msgid-bugs-address=tessel@tesselgame.org \
  -o "$pot" "${sources[@]}"
[[ ${1:-} == --pot-only ]] && exit 0
for language in $(grep -v '^#' po/LINGUAS); do
  msgmerge --quiet --update --backup=none --add-location=file "po/$language.po" po/tessel.pot
  echo "po/$language.po: $(msgfmt --check --statistics -o /dev/null "po/$language.po" 2>&1)"
done
