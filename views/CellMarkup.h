#pragma once

#include <QLatin1String>
#include <QString>
#include <QStringList>

// The text after the last "|"; the whole text when it has none.
inline QString textAfterLastBar(const QString& text) {
    return text.mid(text.lastIndexOf(QLatin1Char('|')) + 1);
}

// The cell markup: a tag and a "|" in front of a cell's value ask the table
// delegate for a look. "%r|text" red text, "%y|text" yellow text,
// "%i|path|text" an image with text, "%p|percent[|label]" a progress bar,
// "%c|state" a check box. Only a cell whose MarkupRole value is true holds
// markup: the models set it on the texts they write in it. Any other text,
// whatever it begins with, is plain.
namespace cellmarkup {

enum CellRole {
    MarkupRole = Qt::UserRole + 2,  // bool: the display text is markup
};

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
// (case-sensitive) and a value behind it. A red or yellow text is all that
// follows the tag's bar, so it needs any text there; the other tags need a
// second piece that is not empty. Plain otherwise.
inline Tag tagOf(const QStringList& pieces) {
    if (pieces.size() < 2) {
        return Tag::Plain;
    }
    for (const Tag tag : {Tag::Red, Tag::Yellow, Tag::Icon, Tag::Progress, Tag::Check}) {
        if (pieces[0] == tagText(tag)) {
            const bool text = tag == Tag::Red || tag == Tag::Yellow;
            const bool valued = !pieces[1].isEmpty() || (text && pieces.size() > 2);
            return valued ? tag : Tag::Plain;
        }
    }
    return Tag::Plain;
}

// The tag that a cell's text asks for: Plain when the text is not markup.
inline Tag tagOf(const QString& text, bool marked) {
    return marked ? tagOf(split(text)) : Tag::Plain;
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

// The text that a cell shows, by which it is measured and sorted: a plain
// text whole, a red or yellow one after its tag, the text of the other tags
// after the last "|".
inline QString shownText(const QString& text, bool marked) {
    switch (tagOf(text, marked)) {
        case Tag::Plain:
            return text;
        case Tag::Red:
        case Tag::Yellow:
            return textAfterFirstBar(text);
        case Tag::Icon:
        case Tag::Progress:
        case Tag::Check:
            break;
    }
    return textAfterLastBar(text);
}

}  // namespace cellmarkup
