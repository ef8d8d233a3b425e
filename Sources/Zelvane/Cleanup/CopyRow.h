// One file of a set of identical files: a tick that marks it for removal, its name, "KEEP"
// while it is not ticked, the folder it is in with the date it was last changed, and a note
// when removing it frees nothing.
#pragma once

#include "Zelvane/Models/DuplicateSearch.h"
#include "Zelvane/Cleanup/TreeItemRow.h"

class QCheckBox;

namespace zelvane {

class CapsuleMark;

class CopyRow : public TreeItemRow {
    Q_OBJECT
public:
    CopyRow(AppState& state, DuplicateSearch& search, int groupID, const DuplicateSearch::Copy& copy,
            QWidget* parent = nullptr);

    // Reads the search again: the tick, and "KEEP" on an unticked copy.
    void refresh();

    QCheckBox* tick() const { return tick_; }
    bool showsKeep() const;
    QString locationLine() const;

    // The location line: the folder, then " · " and the date when it is known.
    static QString locationLine(const DuplicateSearch::Copy& copy);
    // Why removing the copy frees nothing, when it does not; empty otherwise.
    static QString note(const DuplicateSearch::Copy& copy);
    QString note() const { return note(copy_); }

private:
    void tickChanged(bool ticked);

    DuplicateSearch& search_;
    int groupID_;
    DuplicateSearch::Copy copy_;
    QCheckBox* tick_ = nullptr;
    CapsuleMark* keep_ = nullptr;
};

} // namespace zelvane
