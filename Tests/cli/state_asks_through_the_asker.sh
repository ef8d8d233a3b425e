# The application state asks the user only through the asker: no file of it opens a dialog of
# its own, so every question can be answered by whoever installed the asker.
set -uo pipefail
state="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../Sources/Zelvane/State" && pwd)" || { echo "FAIL: no State folder"; exit 1; }
dialogs='DialogAsker|QMessageBox|QFileDialog|QInputDialog|QErrorMessage|QColorDialog|QFontDialog|QProgressDialog|QDialog'
found="$(grep -rnwE "$dialogs" "$state")"
if [ -n "$found" ]; then
    echo "FAIL: the state opens dialogs of its own:"
    echo "$found"
    exit 1
fi
echo "state asks through the asker: ok"
