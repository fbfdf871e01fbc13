#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

// The cell markup: a tag and a "|" in front of a cell's value ask the table
// delegate for a look. "%r|text" red text, "%y|text" yellow text,
// "%i|path|text" an image with text, "%p|percent[|label]" a progress bar,
// "%c|state" a check box. Any other text is plain.
namespace cellmarkup {

enum class Tag { Plain, Red, Yellow, Icon, Progress, Check };

// The tag's text ("%r"); empty for Plain.
inline QLatin1String tagText(Tag tag) {
    switch (tag) {
        case Tag::Red:
            return QLatin1String("%r");
        case Tag::Yellow:
            return QLatin1String("%y");
        case Tag::Icon:
            return QLatin1String("%i");
        case Tag::Progress:
            return QLatin1String("%p");
        case Tag::Check:
            return QLatin1String("%c");
        case Tag::Plain:
            break;
    }
    return QLatin1String();
}

// The tag and its bar ("%r|").
inline QString markOf(Tag tag) {
    return QString(tagText(tag)) + QLatin1Char('|');
}

// `value` marked with `tag` ("%r|" + value).
inline QString mark(Tag tag, const QString& value) {
    return markOf(tag) + value;
}

// A cell text split at every "|", empty pieces kept.
inline QStringList split(const QString& text) {
    return text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
}

// The tag that split pieces ask for: a first piece equal to a tag
// (case-sensitive) and a second piece that is not empty. Plain otherwise.
inline Tag tagOf(const QStringList& pieces) {
    if (pieces.size() < 2 || pieces[1].isEmpty()) {
        return Tag::Plain;
    }
    for (const Tag tag : {Tag::Red, Tag::Yellow, Tag::Icon, Tag::Progress, Tag::Check}) {
        if (pieces[0] == tagText(tag)) {
            return tag;
        }
    }
    return Tag::Plain;
}

// The text after the first "|"; the whole text when it has none.
inline QString textAfterFirstBar(const QString& text) {
    return text.mid(text.indexOf(QLatin1Char('|')) + 1);
}

// True when `text` begins with the mark of `tag`; `value` then receives the
// text after the mark.
inline bool unmark(const QString& text, Tag tag, QString* value) {
    const QString prefix = markOf(tag);
    if (!text.startsWith(prefix)) {
        return false;
    }
    *value = text.mid(prefix.size());
    return true;
}

}  // namespace cellmarkup

// The text after the last "|"; the whole text when it has none.
inline QString textAfterLastBar(const QString& text) {
    return text.mid(text.lastIndexOf(QLatin1Char('|')) + 1);
}
