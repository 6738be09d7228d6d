// The Font property's object (IFontDisp): a dispatch object whose Name, Size,
// Bold, Italic, Underline, Strikethrough, Weight and Charset read and write
// the font of the widget it belongs to, as long as that widget lives.
#pragma once

#include "platform/com/dispatch.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

namespace kstv {

inline constexpr platform::com::IID IID_IFontDisp = platform::com::MakeGuid("{BEF6E003-A874-101A-8BBA-00AA00300CAB}");

class IFontDisp : public platform::com::IDispatch {
public:
    static constexpr platform::com::IID Id = IID_IFontDisp;
    using Base = platform::com::IDispatch;
};

// Standard DISPIDs of a font object.
enum FontDispid : platform::com::DISPID {
    DispFontName = 0,
    DispFontSize = 2,
    DispFontBold = 3,
    DispFontItalic = 4,
    DispFontUnderline = 5,
    DispFontStrikethrough = 6,
    DispFontWeight = 7,
    DispFontCharset = 8,
};

class FontObject : public platform::com::ComObject<IFontDisp> {
public:
    explicit FontObject(QWidget* Owner);
    platform::com::HRESULT GetIDsOfNames(std::span<const std::u16string_view> Names,
                                         platform::com::DISPID* Ids) override;
    platform::com::HRESULT Invoke(platform::com::DISPID Member, std::uint16_t Flags,
                                  std::span<platform::com::Variant> Arguments, platform::com::Variant* Result,
                                  std::uint32_t* ArgumentError) override;

private:
    QFont Font() const;
    void SetFont(const QFont& Font);

    QPointer<QWidget> Owner_;
    platform::com::DispatchTable Table_;
};

// Reads a font object's properties into Font (a property it lacks keeps its
// value); E_POINTER for no object.
platform::com::HRESULT ReadFontObject(platform::com::IDispatch* Object, QFont& Font);

} // namespace kstv
