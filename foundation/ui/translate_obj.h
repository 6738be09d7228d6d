#pragma once
// Form translation over Qt: the texts of a form's components are looked up
// under the form's class name (and its aliases) and put into the matching Qt
// properties; layout values correct positions, sizes and font sizes.
//
// Components are found by objectName, compared case-blind. Property names of
// the table map to Qt as follows:
//   CAPTION  text of buttons, labels and actions; title of group boxes and
//            menus; tab text of a tab widget's page; window title of a window
//   HINT     toolTip
//   TEXT     text of line edits, labels, buttons and actions; edit text of an
//            editable combo box; plain text of a plain-text edit
//   ITEMS, LINES  the component's item list (AssignStringsProperty)
// Any other name sets a Qt property of the same name (case-blind) when it
// holds a string, or passes a string-list property to AssignStringsProperty.

#include <QString>

#include <cstdint>
#include <optional>

#include "foundation/translate_str.h"

class QObject;
class QWidget;

namespace foundation {

class TTranslateObj : public TTranslateStr {
public:
    void TranslateForm(QWidget* form);

    // Puts a comma text into the list that PropertyName names on Component
    // (combo box and list widget items, a plain-text edit's lines, or a
    // QStringList property), keeping the current index. True when the list
    // was one this class handles.
    virtual bool AssignStringsProperty(QObject* component, const QString& propertyName, const QString& text);

    // Sets the integer property PropertyName ("Top", "Left", "Height", "Width"
    // of a widget, or "Size" of a widget's font) from a layout value.
    void ApplyLayoutValue(QObject* instance, std::optional<std::int32_t> value, double factor, bool absolute,
                          const QString& propertyName) const;

private:
    bool SetTextProperty(QObject* component, const QString& propertyName, const QString& text);
    void ApplyLayout(QObject* component);
};

// Adds the lists of the component pack: groups of check boxes or radio
// buttons, whose items are the texts of the buttons inside the group.
class TTranslateObjElPack : public TTranslateObj {
public:
    bool AssignStringsProperty(QObject* component, const QString& propertyName, const QString& text) override;
};

// Splits a comma text the way the class library's string lists read it:
// items separated by commas or blanks, a double-quoted item keeps its
// blanks and commas, a doubled quote inside quotes stands for one.
QStringList SplitDelimitedText(const QString& text);
// Splits a comma text the way the component pack reads it: double-quoted
// items separated by commas, leading control characters and blanks skipped.
QStringList SplitPackCommaText(const QString& text);

} // namespace foundation
