#!/usr/bin/env bash
# Every output of the fixtures, held against the fingerprints of the outputs as they were made
# last: the structure export of each fixture folder in its four formats, the records CSV of each
# table, and the text of the catalogue report of each folder. Each output's exit status and
# standard error count as part of it. A reshaping of the code keeps this passing; a change that
# means to change an output makes the fingerprints anew (and says why in its commit):
#   run.sh ZORVIK SOURCE_DIR MKCATALOGUE --update
# With ZORVIK_OUTPUTS_KEEP=DIR the outputs are copied into DIR, to read or to compare with another
# commit's (diff -r).
set -euo pipefail
zorvik=$(realpath "$1"); src=$(realpath "$2"); mkcatalogue=$(realpath "$3"); update=${4:-}
expected="$src/tests/app/outputs/fingerprints.txt"

work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen TZ=UTC LC_ALL=C.UTF-8

# The fixtures under a fixed relative name and with fixed times, so paths and file times are the
# same in every checkout.
cp -r "$src/tests/fixtures" "$work/fx"
find "$work/fx" -exec touch -h -d '2020-01-02 03:04:05 UTC' {} +
mkdir -p "$work/out" "$work/report/Data"
"$mkcatalogue" "$work/report/Data" >/dev/null

cd "$work"
run() { # NAME COMMAND...: the output's status and standard error kept beside it
    local name=$1; shift
    local status=0
    "$@" >/dev/null 2>"$work/out/$name.stderr" || status=$?
    echo "$status" >"$work/out/$name.status"
}
folders=$(cd fx && find . -mindepth 1 -maxdepth 1 -type d | sed 's|^\./||' | sort)
for f in $folders; do
    for ext in json html md csv; do
        run "export-$f.$ext" "$zorvik" --export "out/export-$f.$ext" "fx/$f"
    done
    # The report needs the catalogue: it is made where there is one.
    (cd report && run "report-$f" "$zorvik" --pdf "$work/out/report-$f.pdf" "../fx/$f")
    if [ -f "out/report-$f.pdf" ]; then
        # The printing time at each page's foot is masked.
        pdftotext -raw "out/report-$f.pdf" - | sed -E 's/(Отпечатано:) [0-9.]+( [0-9:]+)?/\1 */' >"out/report-$f.txt"
        rm "out/report-$f.pdf"
    fi
done
while IFS= read -r -d '' t; do
    name="csv-$(echo "${t#fx/}" | tr '/' '_').csv"
    run "$name" "$zorvik" --csv "out/$name" "$t"
done < <(find fx -type f \( -iname '*.dbf' -o -iname '*.db' \) -print0 | sort -z)

if [ -n "${ZORVIK_OUTPUTS_KEEP:-}" ]; then
    mkdir -p "$ZORVIK_OUTPUTS_KEEP" && cp -r "$work/out/." "$ZORVIK_OUTPUTS_KEEP/"
fi
actual="$work/fingerprints.txt"
(cd out && find . -type f | sed 's|^\./||' | LC_ALL=C sort | xargs -d '\n' sha256sum) >"$actual"
if [ "$update" = "--update" ]; then
    cp "$actual" "$expected"
    echo "fingerprints of $(wc -l <"$actual") outputs written to $expected"
    exit 0
fi
if ! diff -u "$expected" "$actual"; then
    echo "outputs differ from the fingerprints above (lines with - expected, + made now)"
    exit 1
fi
echo "$(wc -l <"$actual") outputs as before"
