/*
 * Puts translated texts, and optional position, size and font values, onto the child objects of a
 * Qt form. TranslateForm goes from the form's class name through its section aliases to component
 * and property names, looks up each text and passes lists to AssignStringsProperty and single
 * texts to SetTextProperty. Both try known Qt classes first, then a writable Qt property of that
 * name. Their result tells whether the text was taken, and only then may ApplyLayout change the
 * component's geometry or font. List texts are cut into items by two splitters with different
 * rules, one of them for button groups.
 */
#include "foundation/ui/translate_obj.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFont>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

namespace foundation {

namespace {

// Changes only a to z; other letters stay as they are, so names that differ in the case of an
// accented letter do not match.
QString AsciiUpper(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return out;
}

// Control characters count as blank like the space does. Zero does not, which matters to the loops
// in SplitDelimitedText.
bool IsBlank(QChar c) { return c.unicode() >= 1 && c.unicode() <= ' '; }

// Reads the quoted item at Pos (which holds the opening quote) and moves Pos
// past its closing quote; an unclosed item runs to the end of the text.
QString ExtractQuoted(const QString& s, qsizetype& pos)
{
    QString item;
    ++pos;
    while (pos < s.size()) {
        if (s[pos] == u'"') {
            // Two quotes in a row stand for one quote inside the item: "a""b" gives a"b.
            if (pos + 1 < s.size() && s[pos + 1] == u'"') {
                item.append(u'"');
                pos += 2;
                continue;
            }
            ++pos;
            break;
        }
        item.append(s[pos]);
        ++pos;
    }
    return item;
}

// The class library stops reading a text at its first zero character.
QString UpToFirstZero(const QString& text)
{
    const qsizetype zero = text.indexOf(QChar(0));
    return zero < 0 ? text : text.left(zero);
}

// The class name of a form without its namespace: the name the table's
// sections use.
QString FormClassName(const QObject* form)
{
    QString name = QString::fromLatin1(form->metaObject()->className());
    // For foundation::TTntMessageForm the colons are found at 10, and the name is taken from 12
    // on.
    const qsizetype colons = name.lastIndexOf(u"::");
    return colons < 0 ? name : name.mid(colons + 2);
}

// UpperName must already be in upper case, since only the object's side is converted. If several
// objects share a name, the first in the list is returned.
QObject* FindOwnedComponent(const QList<QObject*>& owned, const QString& upperName)
{
    for (QObject* object : owned) {
        if (!object->objectName().isEmpty() && AsciiUpper(object->objectName()) == upperName)
            return object;
    }
    return nullptr;
}

// QTabWidget keeps its pages in an inner QStackedWidget, so a page's parent is the stack and its
// grandparent the tab widget. A widget without a parent gives null at the first cast.
QTabWidget* TabWidgetOfPage(QWidget* widget)
{
    auto* stack = qobject_cast<QStackedWidget*>(widget->parentWidget());
    if (stack == nullptr)
        return nullptr;
    auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
    return (tabs != nullptr && tabs->indexOf(widget) >= 0) ? tabs : nullptr;
}

// The Qt property of Component whose name equals UpperName case-blind.
std::optional<QMetaProperty> FindMetaProperty(const QObject* component, const QString& upperName)
{
    const QMetaObject* meta = component->metaObject();
    // The count includes inherited properties, starting with those of the base class, so on names
    // that differ only in case the base class wins.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        if (AsciiUpper(QString::fromLatin1(property.name())) == upperName)
            return property;
    }
    return std::nullopt;
}

// Gives the buttons of a group the items' texts, in order; the group keeps
// its buttons and so its checked one.
bool AssignButtonTexts(QObject* component, const QStringList& items)
{
    auto* group = qobject_cast<QGroupBox*>(component);
    if (group == nullptr)
        return false;
    // The search also covers buttons nested deeper in the group. Surplus items are dropped, and
    // buttons beyond the last item keep their text. False is returned only when there is no group
    // box or it has no buttons, which lets the caller try another way.
    const QList<QAbstractButton*> buttons = group->findChildren<QAbstractButton*>();
    if (buttons.isEmpty())
        return false;
    for (qsizetype i = 0; i < buttons.size() && i < items.size(); ++i)
        buttons[i]->setText(items[i]);
    return true;
}

} // namespace

// Blanks separate items as commas do, unless the item is quoted: a b,"c d" gives the three items
// a, b and c d. Two commas in a row give an empty item between them.
QStringList SplitDelimitedText(const QString& input)
{
    // The loop below relies on this cut: a zero character is neither blank nor part of an item, so
    // the position would stop advancing there.
    const QString s = UpToFirstZero(input);
    QStringList items;
    qsizetype pos = 0;
    while (pos < s.size() && IsBlank(s[pos]))
        ++pos;
    while (pos < s.size()) {
        if (s[pos] == u'"') {
            items.append(ExtractQuoted(s, pos));
        } else {
            const qsizetype start = pos;
            while (pos < s.size() && s[pos].unicode() > ' ' && s[pos] != u',')
                ++pos;
            items.append(s.mid(start, pos - start));
        }
        while (pos < s.size() && IsBlank(s[pos]))
            ++pos;
        if (pos < s.size() && s[pos] == u',') {
            // A comma as the very last character adds an empty item, so "a," gives two items; with
            // a blank after that comma only one is given.
            if (pos + 1 == s.size())
                items.append(QString());
            do {
                ++pos;
            } while (pos < s.size() && IsBlank(s[pos]));
        }
    }
    return items;
}

// Only commas separate items here, so unquoted items keep their inner and trailing blanks: Yes
// please, No gives two items where SplitDelimitedText gives three. A comma at the end adds no
// empty item.
QStringList SplitPackCommaText(const QString& input)
{
    const QString s = UpToFirstZero(input);
    QStringList items;
    qsizetype pos = 0;
    while (pos < s.size()) {
        while (pos < s.size() && s[pos].unicode() <= ' ')
            ++pos;
        if (pos >= s.size())
            break;
        if (s[pos] == u'"') {
            items.append(ExtractQuoted(s, pos));
        } else {
            const qsizetype start = pos;
            while (pos < s.size() && s[pos] != u',')
                ++pos;
            items.append(s.mid(start, pos - start));
        }
        // Whatever stands between a closing quote and the next comma is dropped: "a"x,b gives a
        // and b.
        while (pos < s.size() && s[pos] != u',')
            ++pos;
        if (pos < s.size())
            ++pos;
    }
    return items;
}

bool TTranslateObj::AssignStringsProperty(QObject* component, const QString& propertyName, const QString& text)
{
    if (component == nullptr)
        return false;
    const QString name = AsciiUpper(propertyName);
    const QStringList items = SplitDelimitedText(text);

    // Filling a list must not look like a user's choice to the form.
    const QSignalBlocker blocker(component);
    if (name == u"ITEMS") {
        if (auto* combo = qobject_cast<QComboBox*>(component)) {
            // Clearing and refilling changes the current entry, so the old index is saved and put
            // back. If the new list is too short for it, nothing is selected: index 3 with three
            // new items becomes -1.
            const int index = combo->currentIndex();
            combo->clear();
            combo->addItems(items);
            combo->setCurrentIndex(index < combo->count() ? index : -1);
            return true;
        }
        if (auto* list = qobject_cast<QListWidget*>(component)) {
            const int row = list->currentRow();
            list->clear();
            list->addItems(items);
            list->setCurrentRow(row < list->count() ? row : -1);
            return true;
        }
    }
    if (name == u"LINES") {
        if (auto* edit = qobject_cast<QPlainTextEdit*>(component)) {
            edit->setPlainText(items.join(u'\n'));
            return true;
        }
        if (auto* edit = qobject_cast<QTextEdit*>(component)) {
            edit->setPlainText(items.join(u'\n'));
            return true;
        }
    }
    // Other names and classes are served through a writable string list property; a property of
    // another type is refused.
    const auto property = FindMetaProperty(component, name);
    if (!property || !property->isWritable() || property->metaType().id() != QMetaType::QStringList)
        return false;
    // Writing the list may reset these two, so they are read before the write and restored after
    // it. An invalid value means the object has no such property.
    const QVariant index = component->property("currentIndex");
    const QVariant wordWrap = component->property("wordWrap");
    property->write(component, items);
    if (index.isValid())
        component->setProperty("currentIndex", index);
    if (wordWrap.isValid())
        component->setProperty("wordWrap", wordWrap);
    return true;
}

bool TTranslateObjElPack::AssignStringsProperty(QObject* component, const QString& propertyName, const QString& text)
{
    // Button groups get their captions by the comma-only rule. If the component is not a group box
    // with buttons, the base method handles it and splits the same text by its own rule.
    if (component != nullptr && AsciiUpper(propertyName) == u"ITEMS" &&
        AssignButtonTexts(component, SplitPackCommaText(text))) {
        return true;
    }
    return TTranslateObj::AssignStringsProperty(component, propertyName, text);
}

// Component must not be null, and PropertyName must be in upper case because it is compared as it
// stands. The returns use the comma operator: the setter runs first, then true is returned.
bool TTranslateObj::SetTextProperty(QObject* component, const QString& propertyName, const QString& text)
{
    auto* widget = qobject_cast<QWidget*>(component);
    if (propertyName == u"CAPTION") {
        if (auto* button = qobject_cast<QAbstractButton*>(component))
            return button->setText(text), true;
        if (auto* label = qobject_cast<QLabel*>(component))
            return label->setText(text), true;
        if (auto* action = qobject_cast<QAction*>(component))
            return action->setText(text), true;
        if (auto* group = qobject_cast<QGroupBox*>(component))
            return group->setTitle(text), true;
        // To Qt a menu is a window too, so it must be tested before the window branch below, which
        // would set the window title and not the menu's.
        if (auto* menu = qobject_cast<QMenu*>(component))
            return menu->setTitle(text), true;
        if (widget != nullptr) {
            // A tab page shows its caption on the tab, so the text goes to the tab widget. A
            // widget that is neither a page nor a window goes on to the property lookup.
            if (QTabWidget* tabs = TabWidgetOfPage(widget))
                return tabs->setTabText(tabs->indexOf(widget), text), true;
            if (widget->isWindow())
                return widget->setWindowTitle(text), true;
        }
    } else if (propertyName == u"HINT") {
        if (auto* action = qobject_cast<QAction*>(component))
            return action->setToolTip(text), true;
        if (widget != nullptr)
            return widget->setToolTip(text), true;
    } else if (propertyName == u"TEXT") {
        if (auto* edit = qobject_cast<QLineEdit*>(component))
            return edit->setText(text), true;
        if (auto* label = qobject_cast<QLabel*>(component))
            return label->setText(text), true;
        if (auto* button = qobject_cast<QAbstractButton*>(component))
            return button->setText(text), true;
        if (auto* action = qobject_cast<QAction*>(component))
            return action->setText(text), true;
        // setEditText has an effect only with an edit field, so other combo boxes go on to the
        // property lookup.
        if (auto* combo = qobject_cast<QComboBox*>(component); combo != nullptr && combo->isEditable()) {
            return combo->setEditText(text), true;
        }
        if (auto* edit = qobject_cast<QPlainTextEdit*>(component))
            return edit->setPlainText(text), true;
        if (auto* edit = qobject_cast<QTextEdit*>(component))
            return edit->setPlainText(text), true;
    }
    // This also serves names without a branch above: PLACEHOLDERTEXT finds placeholderText of a
    // line edit.
    const auto property = FindMetaProperty(component, propertyName);
    if (!property || !property->isWritable())
        return false;
    if (property->metaType().id() == QMetaType::QString)
        return property->write(component, text);
    if (property->metaType().id() == QMetaType::QStringList) {
        return AssignStringsProperty(component, propertyName, text);
    }
    return false;
}

void TTranslateObj::ApplyLayoutValue(QObject* instance, std::optional<std::int32_t> value, double factor, bool absolute,
                                     const QString& propertyName) const
{
    // A value of zero counts as not given. Objects that are not widgets, such as actions, have no
    // geometry and are left alone as well.
    if (!value || *value == 0 || instance == nullptr)
        return;
    auto* widget = qobject_cast<QWidget*>(instance);
    if (widget == nullptr)
        return;
    const QString name = AsciiUpper(propertyName);
    if (name == u"SIZE") {
        QFont font = widget->font();
        // A font given in pixels has the size in points it has at the design's
        // 96 dots per inch, and keeps being given in pixels.
        const bool inPixels = font.pointSize() < 0 && font.pixelSize() > 0;
        // Adding 48, half of 96, rounds to the nearest point: 13 pixels give 984 / 96 = 10 points.
        const int points = inPixels ? (font.pixelSize() * 72 + 48) / 96 : font.pointSize();
        const auto size = LayoutResult(points, value, factor, absolute);
        // Qt has no font of zero points; such a value leaves the font alone.
        if (!size || *size == 0)
            return;
        // The way back rounds likewise by adding half of 72: 10 points give 996 / 72 = 13 pixels,
        // so an unchanged size returns to where it started.
        if (inPixels)
            font.setPixelSize((*size * 96 + 36) / 72);
        else
            font.setPointSize(*size);
        widget->setFont(font);
        return;
    }
    // In each branch one coordinate is computed from the widget's current value and the other is
    // passed back unchanged. Without a result the widget is not touched, and other property names
    // do nothing.
    if (name == u"TOP") {
        if (const auto top = LayoutResult(widget->y(), value, factor, absolute))
            widget->move(widget->x(), *top);
    } else if (name == u"LEFT") {
        if (const auto left = LayoutResult(widget->x(), value, factor, absolute))
            widget->move(*left, widget->y());
    } else if (name == u"HEIGHT") {
        if (const auto height = LayoutResult(widget->height(), value, factor, absolute)) {
            widget->resize(widget->width(), *height);
        }
    } else if (name == u"WIDTH") {
        if (const auto width = LayoutResult(widget->width(), value, factor, absolute)) {
            widget->resize(*width, widget->height());
        }
    }
}

void TTranslateObj::ApplyLayout(QObject* component)
{
    const auto mode = LayoutValue(kLayoutMode);
    // A missing mode counts like zero, so the values are absolute only when the mode is given and
    // not zero.
    const bool absolute = mode.has_value() && *mode != 0;
    ApplyLayoutValue(component, LayoutValue(kLayoutTop), 1, absolute, QStringLiteral("Top"));
    ApplyLayoutValue(component, LayoutValue(kLayoutLeft), 1, absolute, QStringLiteral("Left"));
    ApplyLayoutValue(component, LayoutValue(kLayoutHeight), 1, absolute, QStringLiteral("Height"));
    ApplyLayoutValue(component, LayoutValue(kLayoutWidth), 1, absolute, QStringLiteral("Width"));
    if (LayoutValue(kLayoutFontSize)) {
        // Fonts are drawn larger on screens above 96 dots per inch.
        const double fontFactor = ScreenDpi() == 96 ? 1.0 : 0.95;
        ApplyLayoutValue(component, LayoutValue(kLayoutFontSize), fontFactor, absolute, QStringLiteral("Size"));
    }
}

void TTranslateObj::TranslateForm(QWidget* form)
{
    if (form == nullptr)
        return;
    QStringList sections;
    GetSectionAliases(FormClassName(form), sections);
    // Only descendants are listed, not the form itself, so an entry can reach the form's children
    // but not the form. The list is gathered once and serves all sections; when two sections name
    // the same property, the later one overwrites the earlier.
    const QList<QObject*> owned = form->findChildren<QObject*>();
    for (const QString& section : sections) {
        QStringList remainders;
        QStringList components;
        ListSectionKeys(section, remainders, components);
        for (const QString& name : components) {
            QObject* component = FindOwnedComponent(owned, name);
            if (component == nullptr)
                continue;
            QStringList properties;
            ListSubKeys(remainders, name, properties);
            for (const QString& propertyName : properties) {
                const QString text = FindTranslation(section + u'.' + name + u'.' + propertyName);
                // Without a translation the text from the design stays.
                if (text.isEmpty())
                    continue;
                // These two names hold several items in one text, which has to be split before it
                // is assigned.
                const bool isList = propertyName == u"ITEMS" || propertyName == u"LINES";
                const bool set = isList ? AssignStringsProperty(component, propertyName, text)
                                        : SetTextProperty(component, propertyName, text);
                // A text that nothing accepted must not move or resize the component.
                if (set && HasLayout())
                    ApplyLayout(component);
            }
        }
    }
}

} // namespace foundation
