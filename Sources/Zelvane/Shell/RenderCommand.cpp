#include "Zelvane/Shell/RenderCommand.h"

#include "Zelvane/Models/DuplicateSearch.h"
#include "Zelvane/Models/HistoryStore.h"
#include "Zelvane/Models/HistoryWork.h"
#include "Zelvane/Report/CatBrain.h"
#include "Zelvane/Report/CatPortrait.h"
#include "Zelvane/Services/SoundPlayer.h"
#include "Zelvane/Shell/ZelvaneApp.h"
#include "Zelvane/Shell/RootView.h"
#include "Zelvane/State/AppState.h"
#include "Zelvane/UI/Label.h"
#include "Zelvane/UI/TextLine.h"
#include "Zelvane/UI/Theme.h"
#include "Zelvane/UI/Typography.h"
#include "ZelvaneCore/DiskModel/Format.h"
#include "ZelvaneCore/Text/PathText.h"

#include <QApplication>
#include <QBuffer>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QMouseEvent>
#include <QSaveFile>
#include <QTimer>
#include <QUuid>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

namespace zelvane::RenderCommand {

namespace {

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

std::string shown(const std::string& text) { return PathText::printable(text); }
std::string bytes(std::int64_t count) { return Format::bytes(count); }

// A bitmap for the view's bounds at one pixel a point, on the window's backdrop; null when the
// view has nothing to draw.
QImage canvas(const QWidget& view) {
    if (view.width() <= 0 || view.height() <= 0) return {};
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return {};
    image.setDevicePixelRatio(1);
    image.fill(Theme::background());
    return image;
}

bool writeWhole(const std::string& path, const QByteArray& data) {
    // Written beside the target and renamed over it: a failed write leaves no half picture.
    QSaveFile file(QFile::decodeName(path.c_str()));
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
}

// The first folder child, largest first, that can be opened: it has children of its own.
FileNode::Ptr firstFolderWithChildren(const FileNode::Ptr& folder) {
    if (!folder) return nullptr;
    for (const auto& child : folder->children) {
        if (child->kind == FileNode::Kind::folder && !child->children.empty()) return child;
    }
    return nullptr;
}

std::string currentName(const AppState& state) { return state.current() ? shown(state.current()->name) : "-"; }

bool isScanning(const AppState& state) { return state.active() && state.active()->isScanning(); }

// The names as a list of strings reads in text: ["a", "b"].
std::string quotedList(const std::vector<FileNode::Ptr>& nodes) {
    std::string text = "[";
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (i > 0) text += ", ";
        text += '"';
        for (const char c : shown(nodes[i]->name)) {
            if (c == '"' || c == '\\') text += '\\';
            text += c;
        }
        text += '"';
    }
    return text + "]";
}

std::string replacedAll(std::string text, const std::string& what, const std::string& with) {
    if (what.empty()) return text;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
        text.replace(at, what.size(), with);
    }
    return text;
}

// Removed where it stands; the folder is ours, made for this run.
void removeHistory(const QString& folder) { QDir(folder).removeRecursively(); }

// The offscreen platform cannot resize a window to its content's hints or stack it, and says
// so for every window on standard error; nothing of it matters for pictures.
QtMessageHandler previousHandler = nullptr;
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && message.startsWith("This plugin does not support")) return;
    if (previousHandler) previousHandler(type, context, message);
}

double secondsSince1970() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

const char* caseName(CatBrain::Act act) {
    switch (act) {
    case CatBrain::Act::idle: return "idle";
    case CatBrain::Act::purr: return "purr";
    case CatBrain::Act::yawn: return "yawn";
    case CatBrain::Act::groom: return "groom";
    case CatBrain::Act::lookAround: return "lookAround";
    case CatBrain::Act::slowBlink: return "slowBlink";
    case CatBrain::Act::sleep: return "sleep";
    case CatBrain::Act::joy: return "joy";
    }
    return "";
}

QWidget* catCell(CatBrain::Act act, QWidget* parent) {
    CatBrain brain;
    if (act != CatBrain::Act::idle) brain.pending = act;
    const QPointF pointer(60, 30);
    constexpr double start = 1000;
    brain.pose(start, CatBrain::Mood::happy, pointer, false); // starts the act
    const CatPose pose =
        brain.pose(start + 0.45 * CatBrain::lengths().of(act), CatBrain::Mood::happy, pointer, false);

    auto* cell = new QWidget(parent);
    auto* stack = new QVBoxLayout(cell);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(2);
    auto* portrait = new CatPortrait(pose, CatBrain::Mood::happy, cell);
    portrait->setFixedSize(200, 182);
    stack->addWidget(portrait, 0, Qt::AlignHCenter);
    auto* caption = Label::line(caseName(act), Typography::font(Typography::TextStyle::caption), Theme::secondary(),
                                Qt::ElideRight, false, cell);
    caption->setAlignment(Qt::AlignCenter);
    stack->addWidget(caption, 0, Qt::AlignHCenter);
    return cell;
}

} // namespace

ScanSnapshot weekEarlier(const ScanSnapshot& latest, double now) {
    ScanSnapshot older = latest;
    older.date = now - 604'800;
    std::vector<std::string> chosen;
    std::size_t index = 0;
    for (const auto& [path, size] : latest.entries) {
        if (index++ % 3 == 0) chosen.push_back(path);
    }
    for (const std::string& path : chosen) {
        const auto found = older.entries.find(path);
        const std::int64_t amount = found == older.entries.end() ? 0 : found->second / 3;
        for (auto entry = older.entries.begin(); entry != older.entries.end();) {
            const bool affected = entry->first == path || path.starts_with(entry->first + "/");
            if (affected) entry->second -= amount;
            if (affected && entry->second < 1) entry = older.entries.erase(entry);
            else ++entry;
        }
        older.scannedBytes -= amount;
    }
    return older;
}

void wait(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(static_cast<long long>(seconds * 1000)), Qt::PreciseTimer, &loop,
                       &QEventLoop::quit);
    loop.exec();
}

bool save(QWidget& view, const std::string& path) {
    QImage image = canvas(view);
    if (image.isNull()) return false;
    view.render(&image);
    QByteArray png;
    QBuffer buffer(&png);
    const bool written = buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG") && writeWhole(path, png);
    if (written) {
        say("wrote " + shown(path));
    } else {
        std::fputs(("Could not write " + shown(path) + "\n").c_str(), stderr);
        std::fflush(stderr);
    }
    return written;
}

bool saveCatSheet(const std::string& path) {
    QWidget sheet;
    sheet.setAttribute(Qt::WA_DontShowOnScreen);
    sheet.setPalette(Theme::palette());
    auto* column = new QVBoxLayout(&sheet);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    for (const CatBrain::Act act : {CatBrain::Act::idle, CatBrain::Act::purr, CatBrain::Act::groom, CatBrain::Act::yawn,
                                    CatBrain::Act::sleep, CatBrain::Act::joy}) {
        row->addWidget(catCell(act, &sheet), 0, Qt::AlignCenter);
    }
    column->addLayout(row);
    column->setAlignment(row, Qt::AlignCenter);
    sheet.resize(sheet.sizeHint());
    return save(sheet, path);
}

QString frameCost(QWidget& view) {
    QImage image = canvas(view);
    if (image.isNull()) return "?";
    QElapsedTimer clock;
    clock.start();
    for (int frame = 0; frame < 10; ++frame) view.render(&image);
    return QString::asprintf("%.1f", static_cast<double>(clock.nsecsElapsed()) / 1e9 / 10 * 1000);
}

void click(QWidget& window, double x, double yFromTop) {
    QWindow* handle = window.windowHandle();
    if (!handle) return;
    const QPointF local(x, yFromTop);
    const QPointF global = local + QPointF(handle->mapToGlobal(QPoint(0, 0)));
    const auto send = [&](QEvent::Type type, Qt::MouseButtons held) {
        QMouseEvent event(type, local, local, global, Qt::LeftButton, held, Qt::NoModifier);
        event.setTimestamp(static_cast<quint64>(QDeadlineTimer::current().deadline()));
        QGuiApplication::sendEvent(handle, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton);
    wait(0.05);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
    wait(0.05);
}

int main(const char* program, const std::string& folder, const std::string& prefix) {
    // Never a window on the user's screen: the pictures are the same with a display or without.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Only the program's name: the tour's own arguments are not the toolkit's to read.
    static int argc = 1;
    static char* argv[] = {const_cast<char*>(program), nullptr};
    QApplication application(argc, argv);
    previousHandler = qInstallMessageHandler(quietHandler);
    ZelvaneApp::prepare();
    run(folder, prefix);
    return 0;
}

void run(const std::string& given, const std::string& prefix) {
    // Silence, and a history of its own, before anything reads the history store.
    SoundPlayer::shared().isSuppressed = true;
    const QString history = QDir(QDir::tempPath()).filePath("ZelvaneRenderHistory-" + QUuid::createUuid().toString(QUuid::WithoutBraces));
    qputenv("ZELVANE_HISTORY_DIR", QFile::encodeName(history));
    // The scan and the history know a source by its absolute path; a folder that cannot be
    // named that way is passed on as given and scans nothing.
    const std::string folder = PathText::absolute(given).value_or(given);

    // The window's content, off screen.
    AppState& state = AppState::shared();
    RootView view(state, nullptr);
    view.setWindowFlag(Qt::FramelessWindowHint);
    view.setPalette(Theme::palette());
    view.setGeometry(0, 0, windowWidth, windowHeight);
    view.show();
    const auto file = [&prefix](const std::string& suffix) { return prefix + suffix; };

    // The start screen and the mascot.
    wait(0.5);
    save(view, file("-sources.png"));
    saveCatSheet(file("-cat.png"));

    // The uninstaller, given time to list the apps; a picture from an earlier run is kept.
    state.show(AppState::Section::uninstall);
    {
        const std::string apps = file("-apps.png");
        QDeadlineTimer deadline(std::chrono::seconds(60));
        wait(1.0);
        while (!deadline.hasExpired()) {
            if (QFileInfo::exists(QFile::decodeName(apps.c_str()))) break;
            wait(4.0);
            save(view, apps);
        }
    }
    state.show(AppState::Section::disks);
    wait(0.3);

    // The scan, pictured while it runs; one folder is collected from the live tree.
    state.scanFolder(folder);
    FileNode::Ptr collected;
    {
        QDeadlineTimer deadline(std::chrono::seconds(120));
        int shot = 0;
        for (;;) {
            if ((state.active() && !state.active()->isScanning()) || deadline.hasExpired()) break;
            wait(0.15);
            if (isScanning(state) && shot <= 3) {
                save(view, file("-scanning-" + std::to_string(shot) + ".png"));
                ++shot;
            }
            if (isScanning(state) && !collected && state.current()) {
                const FileNode::Ptr current = state.current();
                for (auto child = current->children.rbegin(); child != current->children.rend(); ++child) {
                    if ((*child)->kind != FileNode::Kind::folder || (*child)->size <= 0) continue;
                    const FileNode::Ptr chosen = *child;
                    const std::size_t listed = current->children.size();
                    state.collect(chosen);
                    collected = chosen;
                    say("mid-scan: " + std::to_string(listed) + " items listed, collected " + shown(chosen->name) + " (" +
                        bytes(chosen->size) + ")");
                    break;
                }
            }
        }
    }

    // The collected folder after the scan, then put back.
    if (collected && state.active() && state.active()->root()) {
        const FileNode::Ptr root = state.active()->root();
        const bool backInTree = std::find(root->children.begin(), root->children.end(), collected) != root->children.end();
        const auto path = collected->path();
        say("after scan: collector holds " + quotedList(state.collector()) + ", back in tree: " +
            (backInTree ? "true" : "false") + ", path " + (path ? shown(*path) : "-") + ", tree " + bytes(root->size));
        state.uncollect(collected);
        say("put back: tree " + bytes(root->size) + ", " + std::to_string(root->children.size()) + " items");
    }

    // The report, and the sunburst turning into the treemap.
    wait(1.3);
    save(view, file("-report.png"));
    for (const auto& [name, progress] : {std::pair{"morph-25", 0.25}, {"morph-50", 0.5}, {"morph-75", 0.75}, {"treemap", 1.0}}) {
        state.setMorphOverride(progress);
        wait(0.3);
        save(view, file(std::string("-") + name + ".png"));
    }
    state.setMorphOverride(std::nullopt);

    // Tilted, and zoomed into a folder while tilted.
    state.setIs3D(true);
    wait(1.4);
    save(view, file("-tilted.png"));
    if (const FileNode::Ptr folderChild = firstFolderWithChildren(state.current())) {
        state.navigate(folderChild);
        wait(0.28);
        save(view, file("-tilted-zoom.png"));
        wait(0.8);
        state.goBack();
        wait(1.0);
    }
    say("tilted frame: " + frameCost(view).toStdString() + " ms");

    // Flat again, and zoomed.
    state.setIs3D(false);
    wait(1.2);
    say("flat frame: " + frameCost(view).toStdString() + " ms");
    if (const FileNode::Ptr folderChild = firstFolderWithChildren(state.current())) {
        state.navigate(folderChild);
        wait(0.26);
        save(view, file("-zoom.png"));
        wait(0.8);
        state.goBack();
        wait(1.0);
    }

    // Flow, and clicks on a flow column, a flow ribbon and a sunburst ring.
    state.setVisualization(AppState::Visualization::flow);
    wait(1.4);
    save(view, file("-flow.png"));
    const std::string before = currentName(state);
    const auto clickAndReport = [&](const std::string& what, double x, double yFromTop, double settle) {
        click(view, x, yFromTop);
        wait(1.0);
        say(what + ": " + before + " -> " + currentName(state));
        state.goBack();
        wait(settle);
    };
    clickAndReport("flow click", 270.56, 164, 0.8);
    clickAndReport("flow ribbon click", 316.56, 164, 0.8);
    state.setVisualization(AppState::Visualization::sunburst);
    wait(1.2);
    clickAndReport("sunburst click", 558.35, 403, 0.5);

    // The Cleanup tab.
    state.setSidebarTab(AppState::SidebarTab::cleanup);
    wait(0.5);
    save(view, file("-cleanup.png"));
    {
        std::string line = "presets: ";
        bool first = true;
        for (const Rulebook::Preset& preset : state.presets()) {
            if (!first) line += "; ";
            first = false;
            line += std::string(Rulebook::title(preset.id)) + " " + bytes(preset.bytes()) + " (" +
                    std::to_string(preset.findings.size()) + ")";
        }
        say(line);
    }

    // Duplicates of the current folder, then their spare copies collected.
    DuplicateSearch& duplicates = state.duplicates();
    state.navigation().findDuplicates();
    {
        QDeadlineTimer deadline(std::chrono::seconds(120));
        while (duplicates.phase().step != DuplicateSearch::Phase::Step::done && !deadline.hasExpired()) wait(0.2);
    }
    say("duplicates: " + std::to_string(duplicates.groups().size()) + " sets, " + bytes(duplicates.markedBytes()) + " in " +
        std::to_string(duplicates.markedCopies().size()) + " spare copies");
    for (std::size_t i = 0; i < duplicates.groups().size() && i < 4; ++i) {
        const DuplicateSearch::Group& group = duplicates.groups()[i];
        bool shared = false;
        std::string paths;
        for (const DuplicateSearch::Copy& copy : group.copies) {
            shared = shared || (!copy.linkedElsewhere && copy.reclaimable < group.size / 2);
            if (!paths.empty()) paths += " | ";
            paths += replacedAll(shown(copy.node->path().value_or("")), shown(folder), "…");
        }
        say("  " + std::to_string(group.copies.size()) + " × " + bytes(group.size) + (shared ? " (shared storage)" : "") +
            ": " + paths);
    }
    wait(0.4);
    save(view, file("-duplicates.png"));
    state.collecting().collectMarkedDuplicates();
    {
        std::int64_t total = 0;
        for (const auto& item : state.collector()) total += item->size;
        say("collected " + std::to_string(state.collector().size()) + " copies, " + bytes(total) +
            "; sets still listed: " + std::to_string(duplicates.groups().size()));
    }
    wait(0.4);
    save(view, file("-collected.png"));
    state.emptyCollector();
    duplicates.reset();

    // A history of two scans, a week apart, so the History tab has changes to show.
    {
        // The window records its scans on the history's thread: the scan's snapshot first.
        HistoryWork::waitForAll();
        const HistoryStore& store = HistoryStore::shared();
        const auto snapshots = store.snapshots(folder);
        if (!snapshots.empty()) {
            const ScanSnapshot& latest = snapshots.back();
            const ScanSnapshot older = weekEarlier(latest, secondsSince1970());
            removeHistory(history);
            store.save(older);
            store.save(latest);
        }
    }

    // The History tab and the assistant.
    state.setSidebarTab(AppState::SidebarTab::history);
    wait(0.6);
    save(view, file("-history.png"));
    state.setSidebarTab(AppState::SidebarTab::assistant);
    wait(0.4);
    save(view, file("-assistant.png"));

    // A folder opened, with one item in the collector and a row under the pointer.
    state.setSidebarTab(AppState::SidebarTab::files);
    if (const FileNode::Ptr opened = firstFolderWithChildren(state.current())) {
        const FileNode::Ptr current = state.current();
        for (auto child = current->children.rbegin(); child != current->children.rend(); ++child) {
            if ((*child)->kind == FileNode::Kind::folder || (*child)->kind == FileNode::Kind::file) {
                // Collecting takes it out of this list, which may hold its last reference.
                const FileNode::Ptr item = *child;
                state.collect(item);
                break;
            }
        }
        state.navigate(opened);
        state.setHovered(opened->children.empty() ? nullptr : opened->children.front());
        wait(0.6);
        save(view, file("-folder.png"));
    }

    removeHistory(history);
}

} // namespace zelvane::RenderCommand
