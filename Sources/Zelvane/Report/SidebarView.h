// The right-hand column of the report screen beside the chart: a header naming the folder
// shown (or the node under the pointer) with its size, a caption and, for a hovered item, its
// safety verdict; the folder's children; and the collector at the foot. On the assistant tab
// the assistant panel (or the wait note while scanning) takes the place of header and list.
#pragma once

#include "ZelvaneCore/Cleanup/SafetyReport.h"
#include "ZelvaneCore/DiskModel/FileNode.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;

namespace zelvane {

class AppState;
class CollectorView;
class FileListView;
class TextLine;

class SidebarView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 350;

    struct Header {
        QString title;
        QString size;
        QString caption;
        bool captionIsSentence = false; // said whole, never cut like a path
        std::optional<SafetyReport> safety; // only for a hovered folder or file with a verdict
    };

    // `makeAssistantPanel` builds the assistant's panel for the assistant tab.
    SidebarView(AppState& state, std::function<QWidget*(AppState&)> makeAssistantPanel = {}, QWidget* parent = nullptr);

    static QString caption(const FileNode& node);
    static Header header(const AppState& state);

    FileListView* list() const { return list_; }
    CollectorView* collector() const { return collector_; }
    Header shownHeader() const { return shown_; }
    QLabel* captionLabel() const { return caption_; }
    // The assistant panel or the wait note, while the assistant tab shows.
    QWidget* assistantArea() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AppState& state_;
    std::function<QWidget*(AppState&)> makeAssistantPanel_;
    QStackedLayout* pages_ = nullptr;
    QWidget* filesPage_ = nullptr;
    QWidget* assistantPage_ = nullptr;
    QWidget* assistantContent_ = nullptr;
    bool assistantShowsWait_ = false;
    TextLine* title_ = nullptr;
    TextLine* size_ = nullptr;
    QLabel* caption_ = nullptr;
    int captionHeight_ = 0; // two lines
    int headerSpacing_ = 0;
    QWidget* safetyLine_ = nullptr;
    FileListView* list_ = nullptr;
    CollectorView* collector_ = nullptr;
    Header shown_;
};

} // namespace zelvane
