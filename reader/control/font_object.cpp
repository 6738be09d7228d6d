/*
 * Presents a widget's QFont as a dispatch object and, in the other direction, copies the
 * properties of such an object into a QFont. The constructor fills a dispatch table with a read
 * and a write entry per property, and Invoke runs them once it has seen that the widget still
 * exists. No font is cached: a read asks the widget, and a write changes a copy and hands it back.
 * ReadFontObject works by DISPID through IDispatch, so it does not need the object to be a
 * FontObject.
 */
#include "reader/control/font_object.h"

#include <cmath>

namespace kstv {

using namespace platform::com;

namespace {

// The font weights of the class library (100..900) and Qt's.
std::int16_t OleWeight(const QFont& Font) { return static_cast<std::int16_t>(Font.weight()); }

} // namespace

FontObject::FontObject(QWidget* Owner) : Owner_(Owner)
{
    const auto Get = [this](const char* Name, DISPID Id, VARTYPE Type, std::function<Variant(const QFont&)> Read) {
        Table_.Add({Name, Id, DISPATCH_PROPERTYGET, {}, [this, Read](std::span<Variant>, Variant& R) {
                        R = Read(Font());
                        return S_OK;
                    }});
        (void)Type;
    };
    // The stored handlers capture this and live in Table_, a member of the same object, so they go
    // when it goes.
    const auto Put = [this](const char* Name, DISPID Id, VARTYPE Type,
                            std::function<HRESULT(QFont&, const Variant&)> Write) {
        Table_.Add({Name, Id, DISPATCH_PROPERTYPUT, {Type}, [this, Write](std::span<Variant> A, Variant&) {
                        // Write works on a copy, so a refused value leaves the widget alone: Size
                        // 0 returns E_INVALIDARG and SetFont is not reached.
                        QFont Changed = Font();
                        const HRESULT Result = Write(Changed, A[0]);
                        if (SUCCEEDED(Result))
                            SetFont(Changed);
                        return Result;
                    }});
    };
    Get("Name", DispFontName, VT_BSTR, [](const QFont& F) { return Variant::Bstr(F.family().toStdU16String()); });
    Put("Name", DispFontName, VT_BSTR, [](QFont& F, const Variant& V) {
        if (V.Text.empty())
            return E_INVALIDARG;
        F.setFamily(QString::fromStdU16String(V.Text));
        return S_OK;
    });
    Get("Size", DispFontSize, VT_R8, [](const QFont& F) { return Variant::R8(F.pointSizeF()); });
    Put("Size", DispFontSize, VT_R8, [](QFont& F, const Variant& V) {
        // Written as a negated comparison so that NaN is refused too, since NaN > 0 is false;
        // isfinite then refuses infinity.
        if (!(V.Real > 0) || !std::isfinite(V.Real))
            return E_INVALIDARG;
        F.setPointSizeF(V.Real);
        return S_OK;
    });
    const auto Flag = [&](const char* Name, DISPID Id, bool (QFont::*Read)() const, void (QFont::*Write)(bool)) {
        Get(Name, Id, VT_BOOL, [Read](const QFont& F) { return Variant::Bool((F.*Read)()); });
        Put(Name, Id, VT_BOOL, [Write](QFont& F, const Variant& V) {
            (F.*Write)(V.AsBool());
            return S_OK;
        });
    };
    Flag("Bold", DispFontBold, &QFont::bold, &QFont::setBold);
    Flag("Italic", DispFontItalic, &QFont::italic, &QFont::setItalic);
    Flag("Underline", DispFontUnderline, &QFont::underline, &QFont::setUnderline);
    Flag("Strikethrough", DispFontStrikethrough, &QFont::strikeOut, &QFont::setStrikeOut);
    // Weight and Bold share one value in QFont: writing Weight 600 makes Bold read true.
    Get("Weight", DispFontWeight, VT_I2, [](const QFont& F) { return Variant::I2(OleWeight(F)); });
    Put("Weight", DispFontWeight, VT_I2, [](QFont& F, const Variant& V) {
        if (V.Integer < 1 || V.Integer > 1000)
            return E_INVALIDARG;
        F.setWeight(static_cast<QFont::Weight>(V.Integer));
        return S_OK;
    });
    Get("Charset", DispFontCharset, VT_I2, [](const QFont&) { return Variant::I2(1); }); // DEFAULT_CHARSET
    Put("Charset", DispFontCharset, VT_I2, [](QFont&, const Variant&) { return S_OK; });
}

QFont FontObject::Font() const { return Owner_ ? Owner_->font() : QFont(); }

void FontObject::SetFont(const QFont& Font)
{
    if (Owner_)
        Owner_->setFont(Font);
}

HRESULT FontObject::GetIDsOfNames(std::span<const std::u16string_view> Names, DISPID* Ids)
{
    return Table_.GetIDsOfNames(Names, Ids);
}

HRESULT FontObject::Invoke(DISPID Member, std::uint16_t Flags, std::span<Variant> Arguments, Variant* Result,
                           std::uint32_t* ArgumentError)
{
    // Owner_ is a QPointer and turns null when the widget is destroyed, while a client may still
    // hold this object.
    if (!Owner_)
        return E_UNEXPECTED;
    return Table_.Invoke(Member, Flags, Arguments, Result, ArgumentError);
}

HRESULT ReadFontObject(IDispatch* Object, QFont& Font)
{
    if (!Object)
        return E_POINTER;
    // False when either the read or the conversion fails; the && in the tests below then stops
    // before V is used, and Font keeps that value.
    const auto Read = [Object](DISPID Id, VARTYPE Type, Variant& Out) {
        Variant Raw;
        if (FAILED(Object->Invoke(Id, DISPATCH_PROPERTYGET, {}, &Raw, nullptr)))
            return false;
        return SUCCEEDED(ChangeType(Raw, Type, Out));
    };
    Variant V;
    if (Read(DispFontName, VT_BSTR, V) && !V.Text.empty())
        Font.setFamily(QString::fromStdU16String(V.Text));
    if (Read(DispFontSize, VT_R8, V) && V.Real > 0 && std::isfinite(V.Real))
        Font.setPointSizeF(V.Real);
    if (Read(DispFontBold, VT_BOOL, V))
        Font.setBold(V.AsBool());
    if (Read(DispFontItalic, VT_BOOL, V))
        Font.setItalic(V.AsBool());
    if (Read(DispFontUnderline, VT_BOOL, V))
        Font.setUnderline(V.AsBool());
    if (Read(DispFontStrikethrough, VT_BOOL, V))
        Font.setStrikeOut(V.AsBool());
    // Single properties that could not be read are not reported; only a null object fails.
    return S_OK;
}

} // namespace kstv
