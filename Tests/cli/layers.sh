# The folders of the application are layers: a file includes its own folder's files and those of
# folders below it, never a folder above, and no two folders include each other. The order is
# the one Sources/README.md gives; a folder missing from it fails the check too.
set -euo pipefail
sources="$(cd "$(dirname "$0")/../../Sources/Zelvane" && pwd)"

declare -A layer=(
    [Shell]=1
    [Report]=2 [Visualization]=2 [Start]=2 [Cleanup]=2 [Uninstaller]=2 [History]=2 [Assistant]=2
    [State]=3 [CommandLine]=4 [Models]=5 [Services]=6 [Platform]=6 [UI]=7
)

failures=0
declare -A arrows=()
while IFS= read -r line; do
    file="${line%%:*}"
    included="${line#*\"Zelvane/}"; included="${included%%\"*}"
    from="${file#"$sources"/}"; from="${from%%/*}"
    to="${included%%/*}"
    [[ "$from" == "$to" ]] && continue
    for folder in "$from" "$to"; do
        if [[ -z "${layer[$folder]:-}" ]]; then
            echo "FAIL: the folder $folder has no layer (Sources/README.md, Tests/cli/layers.sh)"
            failures=$((failures + 1))
            layer[$folder]=0
        fi
    done
    if (( layer[$to] < layer[$from] )); then
        echo "FAIL: ${file#"$sources"/} includes $included, which lies in a layer above it"
        failures=$((failures + 1))
    fi
    arrows["$from>$to"]=1
done < <(grep -rH '^[[:space:]]*#[[:space:]]*include[[:space:]]*"Zelvane/' "$sources" --include='*.h' --include='*.cpp')

for arrow in "${!arrows[@]}"; do
    from="${arrow%%>*}"; to="${arrow#*>}"
    if [[ "$from" < "$to" && -n "${arrows["$to>$from"]:-}" ]]; then
        echo "FAIL: $from and $to include each other"
        failures=$((failures + 1))
    fi
done

if grep -rlE '#[[:space:]]*include[[:space:]]*"Zelvane/' "$sources/../ZelvaneCore" >/dev/null; then
    echo "FAIL: the core includes the application:"
    grep -rlE '#[[:space:]]*include[[:space:]]*"Zelvane/' "$sources/../ZelvaneCore"
    failures=$((failures + 1))
fi

(( failures == 0 )) && echo "every include runs down a layer"
exit $(( failures > 0 ))
