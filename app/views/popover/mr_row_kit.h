// The pieces every merge-request row of the popover is built from:
//
//     auto* link = new MRLink(model, iid, project, help);      // the clickable row
//     auto* lines = new MRLines(2);                            // continuation lines indented to the number
//     auto* header = new MRHeader(iid, title);                 // marker, "!42", title, trailing, icon slots
//     auto* detail = new MRDetail(model, project);             // project chip, then its content
//     detail->contentLayout()->addWidget(new AuthorLine(author, detail, Theme::ink2(), 2));
//     lines->addLine(header);
//     lines->addLine(detail);
//     link->contentLayout()->addWidget(lines);
//     Tile* tile = mrRowTile(link);                            // a neutral tile holding the row
//
// Every piece can be updated in place (setters skip unchanged values), so a
// keyed list (KeyedRows) keeps its row widgets across reloads. Texts from
// outside are shown as plain text, set apart with first-strong isolates.
#pragma once

#include "views/kit/captions.h"
#include "views/kit/height_cache.h"
#include "views/kit/text_block.h"

#include <QAbstractButton>
#include <QLayout>
#include <QMargins>
#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace tessaline {

class AppModel;
class Chip;
class Tile;

// A button over a whole row. A click anywhere in the row (also between its
// texts) opens the merge request's detail window; with Ctrl held, its page
// in the web browser. Enter and Space do the same from the keyboard. While
// the pointer is over the row a radius-6 fill lies behind it, reaching
// `hoverOutset` beyond the content on each side.
class MRLink : public QAbstractButton {
    Q_OBJECT
public:
    enum class Opening { detail, browser };

    // The room the hover fill takes around the content; the widget's own
    // margins, so hosts that keep the content in place take them off theirs.
    static QMargins hoverOutset() { return {5, 3, 5, 3}; }

    MRLink(AppModel& model, std::int64_t iid, std::optional<std::string> project, const QString& help,
           QWidget* parent = nullptr);

    // The row's content, stacked vertically, leading, spacing 2.
    QVBoxLayout* contentLayout() const { return content_; }

    std::int64_t iid() const { return iid_; }
    const std::optional<std::string>& project() const { return project_; }
    void setTarget(std::int64_t iid, std::optional<std::string> project);
    // The tooltip (shown exactly as written), read after the row's lines.
    void setHelp(const QString& help);
    QString help() const { return help_; }
    // The row's lines besides its name (author, detail, time, attached
    // lines), read as its accessible description, then the help.
    void setReadLines(const QStringList& lines);
    bool hovering() const { return hovering_; }

    // What a click with these modifiers opens.
    static Opening openingFor(Qt::KeyboardModifiers modifiers);

signals:
    // After the model was asked to open the merge request.
    void opened(Opening opening);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void open();
    void describe();

    AppModel& model_;
    std::int64_t iid_;
    std::optional<std::string> project_;
    QString help_;
    QStringList readLines_;
    QVBoxLayout* content_;
    bool hovering_ = false;
    Qt::KeyboardModifiers clickModifiers_;
};

// A neutral tile holding a row link, its margins reduced by the link's hover
// outset so the content stays where a tile puts it.
Tile* mrRowTile(MRLink* link, QWidget* parent = nullptr);

// A right-aligned time: 12 px in ink3, one line, never shortened.
class WhenText : public Caption {
    Q_OBJECT
public:
    explicit WhenText(const QString& text = {}, QWidget* parent = nullptr);
};

// "!42" for every forge: 13 px semibold in ink.
class MRNumber : public TextBlock {
    Q_OBJECT
public:
    explicit MRNumber(std::int64_t iid, QWidget* parent = nullptr);
    void setIid(std::int64_t iid);
    std::int64_t iid() const { return iid_; }

private:
    std::int64_t iid_;
};

// A line that knows where its merge-request number begins (the x of the
// number's leading edge); lines that are not one begin their number at 0.
class MRNumberGuide {
public:
    virtual ~MRNumberGuide() = default;
    virtual int mrNumberGuide() const = 0;
};

// Lines top to bottom, every line after the first indented to where the
// first line's merge-request number begins. Continuation lines never get a
// negative width.
class MRLinesLayout : public QLayout {
    Q_OBJECT
public:
    explicit MRLinesLayout(int spacing, QWidget* parent = nullptr);
    ~MRLinesLayout() override;

    // The indent for the lines as they are now.
    int indent() const;
    // A fixed indent for the continuation lines instead of the number's
    // position; none: follow the number.
    void setFixedIndent(std::optional<int> indent);

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    int lineHeight(QLayoutItem* item, int width) const;
    std::vector<QLayoutItem*> items_;
    int lineSpacing_;
    std::optional<int> fixedIndent_;
};

class MRLines : public QWidget {
    Q_OBJECT
public:
    explicit MRLines(int spacing = 2, QWidget* parent = nullptr);
    void addLine(QWidget* line);
    MRLinesLayout* linesLayout() const { return layout_; }

private:
    MRLinesLayout* layout_;
};

// The first line of a row: the markers, the number, the title (one line,
// elided at the end), a flexible gap, the trailing views, then room for the
// row's icon buttons (22 px for the first, 24 more for each further one).
class MRHeader : public QWidget, public MRNumberGuide {
    Q_OBJECT
public:
    MRHeader(std::int64_t iid, const std::optional<QString>& title, QWidget* parent = nullptr);

    void setIid(std::int64_t iid);
    void setTitle(const std::optional<QString>& title);
    // Markers before the number (dots, icons, chips) and trailing views at the
    // right; the widgets become the header's.
    QHBoxLayout* markerLayout() const { return markers_; }
    QHBoxLayout* trailingLayout() const { return trailing_; }
    // Keeps room for so many icon buttons at the right edge.
    void reserveAccessories(int count);
    int accessories() const { return accessories_; }
    // The icon buttons shown in that room, right to left in the given order
    // reversed (the last one at the right edge); reserves room for them.
    void setAccessoryButtons(const std::vector<QWidget*>& buttons);
    // The width kept for `count` icon buttons: 24 × count − 2, 0 for none.
    static int accessoryWidth(int count) { return count > 0 ? 24 * count - 2 : 0; }

    MRNumber* number() const { return number_; }
    TextBlock* titleBlock() const { return title_; }
    int mrNumberGuide() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeAccessories();

    QHBoxLayout* row_;
    QHBoxLayout* markers_;
    MRNumber* number_;
    TextBlock* title_;
    QHBoxLayout* trailing_;
    QWidget* accessoryRoom_;
    int accessories_ = 0;
    std::vector<QWidget*> buttons_;
};

// The second line: the project's chip (only when the scope labels projects),
// then the content, at 12 px.
class MRDetail : public QWidget {
    Q_OBJECT
public:
    MRDetail(AppModel& model, const std::optional<std::string>& project, QWidget* parent = nullptr);
    void setProject(const std::optional<std::string>& project);
    QHBoxLayout* contentLayout() const { return content_; }
    // The chip, or null while the project gets none.
    Chip* chip() const;
    // Names the project as plain text in ink3 followed by "·" instead of a chip.
    void setPlainProject(bool plain);
    // The plain project name, or null while it is not shown.
    TextBlock* plainProject() const;

private:
    AppModel& model_;
    Chip* chip_;
    TextBlock* plainName_;
    TextBlock* plainDot_;
    bool plain_ = false;
    std::optional<std::string> project_;
    QHBoxLayout* content_;
};

// "author · detail": the author and the dot in ink3, the detail in its own
// ink; either alone when the other is absent, "?" with neither. Wraps within
// its width, at most `lines` lines, the last one elided at the end.
class AuthorLine : public QWidget, public PaintedText {
    Q_OBJECT
public:
    AuthorLine(const std::optional<QString>& author, const std::optional<QString>& detail, const Ink& detailInk,
               int lines, QWidget* parent = nullptr);

    void setTexts(const std::optional<QString>& author, const std::optional<QString>& detail);
    void setDetailInk(const Ink& ink);
    // The most lines shown (at least one).
    void setLines(int lines);
    int lines() const { return lines_; }
    // The text as shown, without isolates.
    QString plainText() const;
    QString readText() const override { return plainText(); }
    // The lines shown at a width, after the limit and eliding.
    QStringList visibleLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Run {
        int start = 0;
        int length = 0;
        bool detail = false;
    };
    QString text() const;
    std::vector<Run> runs() const;
    int lineHeight(const QString& line) const;
    void measuresChanged();

    std::optional<QString> author_;
    std::optional<QString> detail_;
    Ink detailInk_;
    int lines_;
    HeightCache heights_;
};

// A 22 × 22 plain button showing a symbol at 13 px in ink3, dimmed while
// disabled; its help is its tooltip and accessible name.
class RowIconButton : public QAbstractButton {
    Q_OBJECT
public:
    RowIconButton(const QString& symbol, const QString& help, QWidget* parent = nullptr);
    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    void setHelp(const QString& help);
    QSize sizeHint() const override { return {22, 22}; }
    QSize minimumSizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};

} // namespace tessaline
