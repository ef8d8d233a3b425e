#include "Zelvane/UI/DialogAsker.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace zelvane {
namespace {

QMessageBox::Icon icon(Asker::Look look) {
    switch (look) {
    case Asker::Look::question: return QMessageBox::Question;
    case Asker::Look::information: return QMessageBox::Information;
    case Asker::Look::warning: return QMessageBox::Warning;
    case Asker::Look::critical: return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

// A question belongs to the window the user is working in; with none active it stands alone.
QWidget* owner() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return QApplication::activeWindow();
}

} // namespace

bool DialogAsker::confirm(const Question& question) {
    QMessageBox box(owner());
    box.setIcon(icon(question.look));
    // Names and paths are shown as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(question.title);
    box.setInformativeText(question.text);
    QPushButton* safe = box.addButton(question.safe, QMessageBox::RejectRole);
    QPushButton* action = nullptr;
    if (!question.action.isEmpty()) {
        action = box.addButton(question.action,
                               question.destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
        // Return means the safe choice even while the action's button has the focus: acting
        // takes a click (or Space) on the action's own button.
        action->setAutoDefault(false);
    }
    box.setDefaultButton(safe);
    box.setEscapeButton(safe);
    box.exec();
    return action != nullptr && box.clickedButton() == static_cast<QAbstractButton*>(action);
}

std::optional<QString> DialogAsker::chooseFolder(const FolderQuestion& question) {
    QFileDialog dialog(owner(), question.message);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, question.prompt);
    // Never the folder the program happened to be started from.
    dialog.setDirectory(question.start.isEmpty() ? QDir::homePath() : question.start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> DialogAsker::chooseSavePath(const SaveQuestion& question) {
    QFileDialog dialog(owner());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(question.typeName + " (*." + question.suffix + ")");
    dialog.setDefaultSuffix(question.suffix);
    // The user's own folder, never the folder the program happened to be started from.
    dialog.setDirectory(QDir::homePath());
    dialog.selectFile(question.proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace zelvane
