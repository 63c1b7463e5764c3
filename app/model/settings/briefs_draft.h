// The Prompty tab's state: the brief shown, the text in the editor and the
// text as last loaded, whether a custom copy is in force, and the outcome of
// the last save or reset. Files go through the host.
#pragma once

#include "core/brief_template.h"
#include "model/settings/settings_hosts.h"

#include <QObject>

#include <optional>
#include <string>

namespace tessaline {

class BriefsDraft : public QObject {
    Q_OBJECT

public:
    struct Message {
        std::string text;
        bool isError = false;
        bool operator==(const Message&) const = default;
    };

    explicit BriefsDraft(BriefsHost& host, QObject* parent = nullptr);

    const BriefTemplate::Brief& brief() const { return brief_; }
    const std::string& text() const { return text_; }
    const std::string& loadedText() const { return loadedText_; }
    bool isCustom() const { return isCustom_; }
    const std::optional<Message>& message() const { return message_; }
    // Why the files of the last load could not be shown (too large, not
    // UTF-8, a folder …); none when they could.
    const std::optional<std::string>& loadProblem() const { return loadProblem_; }

    // Where the custom copy of the shown brief lives.
    std::string customPath() const;
    // The path note under the purpose: its prefix and path.
    std::string notePrefix() const;
    std::string notePath() const;

    bool canReset() const { return isCustom_; }
    bool canSave() const { return text_ != loadedText_; }

    // Shows another brief (loading it; unsaved edits are dropped).
    void choose(const BriefTemplate::Brief& brief);
    // Reads the shown brief again: the custom copy, else the default.
    void load();
    // The user's typing.
    void setText(const std::string& text);
    // Checks the placeholders, then writes the custom copy.
    void save();
    // Deletes the custom copy.
    void reset();

    // Every placeholder name the bot fills in, as tokens in code-point order.
    static const std::string& placeholderList();
    // The hint under the editor.
    static std::string placeholderHint();

signals:
    void changed();

private:
    BriefsHost& host_;
    BriefTemplate::Brief brief_;
    std::string text_;
    std::string loadedText_;
    bool isCustom_ = false;
    std::optional<Message> message_;
    std::optional<std::string> loadProblem_;
};

} // namespace tessaline
