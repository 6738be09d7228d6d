// Whether the captions of a form fit their controls, measured with each
// control's own font: a label's text inside its contents (wrapped when the
// label wraps), a button's caption on its face, a check or radio button's
// caption beside its indicator, a group's title on its frame and the items of
// a combo box in its field.
//
//   for (const QString& cut : kestrova::test::CutCaptions(&form)) ADD_FAILURE() << cut;
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QWidget>

namespace kestrova::test {

// The caption as shown: accelerator markers dropped, "&&" shown as "&".
inline QString ShownCaption(const QString& text)
{
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

// What of a widget's caption does not fit: empty when it fits.
inline QString CutCaption(const QWidget* widget)
{
    const QFontMetrics metrics(widget->font());
    const auto describe = [&](const QString& text, int needed, int room) {
        return QStringLiteral("%1 \"%2\": needs %3 pixels, has %4")
            .arg(widget->objectName(), text)
            .arg(needed)
            .arg(room);
    };
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        if (label->text().isEmpty())
            return {};
        const QRect room = label->contentsRect();
        const int flags = int(label->alignment()) | (label->wordWrap() ? int(Qt::TextWordWrap) : 0);
        const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 1 << 20), flags, label->text());
        if (needed.width() > room.width())
            return describe(label->text(), needed.width(), room.width());
        if (needed.height() > room.height())
            return describe(label->text(), needed.height(), room.height()) + QStringLiteral(" in height");
        return {};
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        const QString text = ShownCaption(button->text());
        if (text.isEmpty())
            return {};
        // A tool button that shows its icon alone shows its text as a tip.
        if (const auto* tool = qobject_cast<const QToolButton*>(button);
            tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            return {};
        const int needed = metrics.horizontalAdvance(text);
        int room = button->width() - 8;
        if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            const auto element =
                qobject_cast<const QCheckBox*>(button) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
            room = button->style()->subElementRect(element, &option, button).width();
        }
        return needed > room ? describe(text, needed, room) : QString();
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(widget)) {
        const QString text = ShownCaption(group->title());
        const int needed = metrics.horizontalAdvance(text);
        const int room = group->width() - 16;
        return needed > room ? describe(text, needed, room) : QString();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        QStyleOptionComboBox option;
        option.initFrom(combo);
        const int room =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
        for (int i = 0; i < combo->count(); ++i) {
            const int needed = metrics.horizontalAdvance(combo->itemText(i));
            if (needed > room)
                return describe(combo->itemText(i), needed, room);
        }
    }
    return {};
}

// The cut captions of a form and every control on it that the form shows.
inline QStringList CutCaptions(const QWidget* form)
{
    QStringList cut;
    QList<const QWidget*> widgets{form};
    for (const QWidget* child : form->findChildren<QWidget*>())
        if (child->isVisibleTo(form))
            widgets.append(child);
    for (const QWidget* widget : widgets)
        if (const QString what = CutCaption(widget); !what.isEmpty())
            cut.append(what);
    return cut;
}

} // namespace kestrova::test
