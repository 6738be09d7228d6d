/*
 * Wraps the TKSTVReader form as a COM control. The constructor creates the form, joins the
 * handlers to the type information in one dispatch table and connects the event connection point
 * to the form. A client's call passes through Invoke, which checks the thread and the form, then
 * through the table to a handler that works on the form, its property bag or the current document.
 * Events run the other way: SinkChanged gives the form a set of callbacks that call the client's
 * sink. Form_ can be empty during the control's life, so code that needs the form tests it first.
 */
#include "reader/control/reader_control.h"

#include "reader/control/font_object.h"
#include "reader/ui/reader_form.h"

#include "platform/start_marks.h"

#include <QApplication>
#include <QThread>

#include <map>
#include <stdexcept>
#include <utility>

namespace kstv {

using namespace platform::com;

namespace {

using Handler = std::function<HRESULT(std::span<Variant> Arguments, Variant& Result)>;

QString ToQString(const Variant& Value) { return QString::fromStdU16String(Value.Text); }
Variant FromQString(const QString& Text) { return Variant::Bstr(Text.toStdU16String()); }

} // namespace

KSTVReaderControl::KSTVReaderControl() : Events_(MakeComObject<EventConnectionPoint>(DIID_IKSTVReaderEvents))
{
    // Qt allows widgets only on the application's thread, so this is tested before the form is
    // made. The instance is tested first because its thread is read next. A constructor has no
    // HRESULT to return, hence the exception.
    if (!QApplication::instance() || QThread::currentThread() != QApplication::instance()->thread())
        throw std::runtime_error("the reader control needs the application's user-interface thread");
    platform::MarkStart("control library loaded");
    Form_ = new TKSTVReader;
    Form_->Initialize();
    BuildDispatch();
    // Connected last, so that a sink meets a form that is initialized. The callback captures this,
    // and the destructor has to take it back.
    Events_->OnSinkChanged([this](ComPtr<IDispatch> Sink) { SinkChanged(std::move(Sink)); });
}

KSTVReaderControl::~KSTVReaderControl()
{
    // Removed before the form goes, so that a sink change during destruction cannot call into this
    // object.
    Events_->OnSinkChanged(nullptr);
    if (Form_) {
        TKSTVReader* Form = Form_;
        // Cleared before the delete because the sink may call back into the control from
        // OnDestroy; Invoke then finds no form and returns E_UNEXPECTED instead of using one that
        // is half destroyed.
        Form_ = nullptr;
        delete Form; // its destruction runs DestroyEvent: shut-down, then OnDestroy
    }
}

void KSTVReaderControl::SinkChanged(ComPtr<IDispatch> Sink)
{
    if (!Form_)
        return;
    // A null sink means that the client has disconnected; the form drops its callbacks.
    if (!Sink) {
        Form_->EventSinkChanged(nullptr);
        return;
    }
    auto Events = std::make_shared<FormEvents>();
    // Makes the callback for an event without arguments. It holds its own reference to the sink,
    // so the sink lives at least as long as the form keeps the set. The sink's result is ignored.
    const auto Fire = [Sink](DISPID Event) {
        return [Sink, Event] { Sink->Invoke(Event, DISPATCH_METHOD, {}, nullptr, nullptr); };
    };
    Events->OnActivate = Fire(EventOnActivate);
    Events->OnClick = Fire(EventOnClick);
    Events->OnCreate = Fire(EventOnCreate);
    Events->OnDblClick = Fire(EventOnDblClick);
    Events->OnDeactivate = Fire(EventOnDeactivate);
    Events->OnDestroy = Fire(EventOnDestroy);
    Events->OnPaint = Fire(EventOnPaint);
    // The whole UTF-16 unit goes out and comes back; the key changes only
    // when the sink changed it.
    Events->OnKeyPress = [Sink](char16_t& Key) {
        // VT_I2 is signed, so units from 0x8000 up go out negative: 0xFF21 (65313) is sent as
        // -223. The way back through uint16_t gives 65313 again.
        std::int16_t Value = static_cast<std::int16_t>(Key);
        Variant Arguments[] = {Variant::ByRef(VT_I2, &Value)};
        // If the call fails, Key stays as it was, even if the sink had already written to Value.
        if (SUCCEEDED(Sink->Invoke(EventOnKeyPress, DISPATCH_METHOD, Arguments, nullptr, nullptr)))
            Key = static_cast<char16_t>(static_cast<std::uint16_t>(Value));
    };
    Form_->EventSinkChanged(std::move(Events));
}

// Registers a handler for each member, then pairs the handlers with the type information. A
// mismatch in either direction throws, so a member added on one side only shows up as soon as a
// control is created.
void KSTVReaderControl::BuildDispatch()
{
    // Keyed by DISPID and kind together, since a property's read and write share the DISPID.
    std::map<std::pair<DISPID, std::uint16_t>, Handler> Handlers;
    const auto On = [&Handlers](DISPID Id, std::uint16_t Kind, Handler Call) {
        // emplace keeps the first handler of a pair and drops a later one without notice, so
        // register each pair once.
        Handlers.emplace(std::pair(Id, Kind), std::move(Call));
    };
    // Looks the form up at the time of the call instead of keeping a reference. Invoke has already
    // tested Form_, so the exception is for a form that disappears while a call is running.
    const auto Form = [this]() -> TKSTVReader& {
        if (!Form_)
            throw std::runtime_error("the control's form is gone");
        return *Form_;
    };
    const auto Nothing = [](std::span<Variant>, Variant&) { return S_OK; };
    // A form property kept as a Boolean, a 32-bit number or a text.
    const auto BoolProperty = [&](DISPID Id, std::function<bool()> Read, std::function<void(bool)> Write) {
        On(Id, DISPATCH_PROPERTYGET, [Read](std::span<Variant>, Variant& R) {
            R = Variant::Bool(Read());
            return S_OK;
        });
        // Without a Write no handler is registered, which must agree with a property marked as not
        // writable in MakeInterface.
        if (Write)
            On(Id, DISPATCH_PROPERTYPUT, [Write](std::span<Variant> A, Variant&) {
                Write(A[0].AsBool());
                return S_OK;
            });
    };
    // Unlike the Boolean helper, Write returns an HRESULT here, so a setter can refuse a value
    // that is out of range.
    const auto IntProperty = [&](DISPID Id, std::function<std::int32_t()> Read,
                                 std::function<HRESULT(std::int32_t)> Write) {
        On(Id, DISPATCH_PROPERTYGET, [Read](std::span<Variant>, Variant& R) {
            R = Variant::I4(Read());
            return S_OK;
        });
        if (Write)
            On(Id, DISPATCH_PROPERTYPUT, [Write](std::span<Variant> A, Variant&) { return Write(A[0].Integer); });
    };
    const auto TextProperty = [&](DISPID Id, std::function<QString()> Read, std::function<void(const QString&)> Write) {
        On(Id, DISPATCH_PROPERTYGET, [Read](std::span<Variant>, Variant& R) {
            R = FromQString(Read());
            return S_OK;
        });
        On(Id, DISPATCH_PROPERTYPUT, [Write](std::span<Variant> A, Variant&) {
            Write(ToQString(A[0]));
            return S_OK;
        });
    };
    const auto Bag = [Form]() -> FormPropertyBag& { return Form().Properties(); };
    // A member that acts on the active document; nothing without one.
    const auto OnDocument = [&](DISPID Id, std::function<void(TabDocument&, std::span<Variant>)> Act) {
        On(Id, DISPATCH_METHOD, [Form, Act](std::span<Variant> A, Variant&) {
            // Without a document the call still returns S_OK, so a client cannot tell from the
            // result that nothing was done.
            if (TabDocument* Document = Form().GetCurrentDocument())
                Act(*Document, A);
            return S_OK;
        });
    };

    // Visible is the form's own flag; a form without a parent window stays
    // hidden until its host gives it one.
    BoolProperty(
        DispVisible, [Bag] { return Bag().Visible; },
        [Form, Bag](bool On) {
            // Kept even while there is no parent: SetParentWidget reads it later to decide whether
            // to show the form. Calling setVisible without a parent would open the form as a
            // window of its own.
            Bag().Visible = On;
            if (Form().parentWidget())
                Form().setVisible(On);
        });
    BoolProperty(
        DispAutoScroll, [Bag] { return Bag().AutoScroll; }, [Bag](bool On) { Bag().AutoScroll = On; });
    BoolProperty(
        DispAutoSize, [Bag] { return Bag().AutoSize; }, [Bag](bool On) { Bag().AutoSize = On; });
    TextProperty(
        DispCaption, [Form] { return Form().windowTitle(); }, [Form](const QString& T) { Form().setWindowTitle(T); });
    IntProperty(
        DispColor, [Bag] { return static_cast<std::int32_t>(Bag().Color); },
        [Form](std::int32_t C) {
            // The casts keep all 32 bits. A colour such as 0x80000005 travels as the I4 value
            // -2147483643 and comes back unchanged.
            Form().SetColor(static_cast<std::uint32_t>(C));
            return S_OK;
        });
    On(DispFont, DISPATCH_PROPERTYGET, [this](std::span<Variant>, Variant& R) {
        // Each read makes a new object bound to the form, so a write to its properties changes the
        // form's font directly, without a write to Font.
        const auto Font = MakeComObject<FontObject>(Form_.data());
        R = Variant::Dispatch(Font.Get());
        return S_OK;
    });
    // Serves both kinds of write. The values are copied out of the object, so later changes to
    // that object do not reach the form.
    const Handler WriteFont = [Form](std::span<Variant> A, Variant&) {
        ComPtr<IDispatch> Object;
        // If no object was passed, Object stays empty, ReadFontObject returns E_POINTER and the
        // form's font is not touched.
        if (A[0].Object)
            A[0].Object.As(Object);
        // Starts from the current font, so properties that the object lacks keep the form's
        // values.
        QFont Font = Form().font();
        const HRESULT Result = ReadFontObject(Object.Get(), Font);
        if (SUCCEEDED(Result))
            Form().setFont(Font);
        return Result;
    };
    On(DispFont, DISPATCH_PROPERTYPUT, WriteFont);
    On(DispFont, DISPATCH_PROPERTYPUTREF, WriteFont);
    BoolProperty(
        DispKeyPreview, [Bag] { return Bag().KeyPreview; }, [Bag](bool On) { Bag().KeyPreview = On; });
    IntProperty(
        DispPixelsPerInch, [Bag] { return Bag().PixelsPerInch; },
        [Bag](std::int32_t V) {
            if (V <= 0)
                return E_INVALIDARG;
            Bag().PixelsPerInch = V;
            return S_OK;
        });
    IntProperty(
        DispPrintScale, [Bag] { return Bag().PrintScale; },
        [Bag](std::int32_t V) {
            // Relies on the enumerators being consecutive: 0, 1 and 2 pass, while -1 and 3 are
            // refused and the old value stays.
            if (V < poNone || V > poPrintToFit)
                return E_INVALIDARG;
            Bag().PrintScale = V;
            return S_OK;
        });
    BoolProperty(
        DispScaled, [Bag] { return Bag().Scaled; }, [Bag](bool On) { Bag().Scaled = On; });
    BoolProperty(
        DispActive, [Form] { return Form().IsFormActive(); }, nullptr);
    BoolProperty(
        DispDropTarget, [Bag] { return Bag().DropTarget; }, [Bag](bool On) { Bag().DropTarget = On; });
    TextProperty(
        DispHelpFile, [Bag] { return Bag().HelpFile; }, [Bag](const QString& T) { Bag().HelpFile = T; });
    BoolProperty(
        DispDoubleBuffered, [Bag] { return Bag().DoubleBuffered; }, [Bag](bool On) { Bag().DoubleBuffered = On; });
    BoolProperty(
        DispAlignDisabled, [Bag] { return Bag().AlignDisabled; }, nullptr);
    IntProperty(
        DispVisibleDockClientCount, [Bag] { return Bag().VisibleDockClientCount; }, nullptr);
    BoolProperty(
        DispEnabled, [Form] { return Form().isEnabled(); }, [Form](bool On) { Form().setEnabled(On); });
    On(DispCursor, DISPATCH_PROPERTYGET, [Bag](std::span<Variant>, Variant& R) {
        R = Variant::I2(Bag().Cursor);
        return S_OK;
    });
    // Goes through the form's SetCursorCode, whereas the read takes the value from the property
    // bag.
    On(DispCursor, DISPATCH_PROPERTYPUT, [Form](std::span<Variant> A, Variant&) {
        Form().SetCursorCode(static_cast<std::int16_t>(A[0].Integer));
        return S_OK;
    });
    IntProperty(
        DispHelpType, [Bag] { return Bag().HelpType; },
        [Bag](std::int32_t V) {
            if (V != htKeyword && V != htContext)
                return E_INVALIDARG;
            Bag().HelpType = V;
            return S_OK;
        });
    TextProperty(
        DispHelpKeyword, [Bag] { return Bag().HelpKeyword; }, [Bag](const QString& T) { Bag().HelpKeyword = T; });

    // These members are in the type information and so need a handler for the check at the end;
    // theirs accepts the call and returns S_OK. One that gets a handler of its own must leave this
    // list, or the entry made here wins.
    for (const DISPID Id :
         {DispGoBackwardStack, DispGoForwardStack, DispPrintAll, DispPrintAllFit, DispPrintPages, DispPrintPagesFit,
          DispPrintWithDialog, DispSetCurrentHighlight, DispSetLayoutMode, DispSetNamedDest, DispSetPageMode,
          DispSetShowScrollbars, DispSetViewRect, DispSetViewScroll, DispSetZoomScroll, DispGetVersions})
        On(Id, DISPATCH_METHOD, Nothing);
    OnDocument(DispGotoFirstPage, [](TabDocument& D, std::span<Variant>) { D.GotoFirstPage(); });
    OnDocument(DispGotoLastPage, [](TabDocument& D, std::span<Variant>) { D.GotoLastPage(); });
    OnDocument(DispGotoNextPage, [](TabDocument& D, std::span<Variant>) { D.GotoNextPage(); });
    OnDocument(DispGotoPreviousPage, [](TabDocument& D, std::span<Variant>) { D.GotoPreviousPage(); });
    // Opening needs the engine: without it the open is refused.
    const Handler Open = [Form](std::span<Variant> A, Variant&) {
        if (!Form().EngineLoaded())
            return E_UNEXPECTED;
        // S_OK says only that the open was requested; the outcome of OpenDocument is not passed
        // on.
        Form().OpenDocument(ToQString(A[0]));
        return S_OK;
    };
    // LoadFile and a write to Src share one handler, so both are refused in the same way.
    On(DispLoadFile, DISPATCH_METHOD, Open);
    On(DispSrc, DISPATCH_PROPERTYPUT, Open);
    On(DispSrc, DISPATCH_PROPERTYGET, [Form](std::span<Variant>, Variant& R) {
        const TabDocument* Document = Form().GetCurrentDocument();
        // Without a document Src reads as an empty text, not as an error.
        R = FromQString(Document ? Document->FilePath() : QString());
        return S_OK;
    });
    On(DispPrint, DISPATCH_METHOD, [Form](std::span<Variant>, Variant&) {
        // PrintCommand is a callback that may be unset, so it is tested before the call.
        if (Form().GetCurrentDocument() && Form().PrintCommand)
            Form().PrintCommand();
        return S_OK;
    });
    OnDocument(DispSetCurrentPage, [](TabDocument& D, std::span<Variant> A) {
        // Zero and negative page numbers are ignored without an error; an upper limit is not
        // tested here.
        if (A[0].Integer > 0)
            D.GotoPage(A[0].Integer);
    });
    On(DispSetShowToolbar, DISPATCH_METHOD, [Form](std::span<Variant> A, Variant&) {
        Form().SetShowToolbar(A[0].AsBool());
        return S_OK;
    });
    OnDocument(DispSetView, [](TabDocument& D, std::span<Variant> A) {
        // Makes the comparison ignore case, so "fitH" matches FITH. The step through Latin-1 comes
        // first because toUpper would turn a dotless i (U+0131) into a plain I; in Latin-1 it has
        // no place and cannot match. An unknown mode does nothing.
        const QString Mode = QString::fromLatin1(ToQString(A[0]).toLatin1()).toUpper();
        if (Mode == QLatin1String("FIT"))
            D.ZoomDocFitToPage();
        else if (Mode == QLatin1String("FITH"))
            D.ZoomDocFitToWidth();
        else if (Mode == QLatin1String("FITV"))
            D.ZoomDocFitToHeight();
    });
    // The argument is taken as a factor: 1.5 reaches SetZoomDoc as 150.
    OnDocument(DispSetZoom, [](TabDocument& D, std::span<Variant> A) { D.SetZoomDoc(A[0].Real * 100.0); });

    // The table is made from the type information, one handler per entry.
    for (const MemberInfo& Member : ReaderInterfaceMembers()) {
        // Each entry uses up its handler: the three entries of Font find those for read, write and
        // write by reference. A second entry with the same DISPID and kind would find nothing and
        // throw.
        const auto Found = Handlers.find({Member.Id, Member.Kind});
        if (Found == Handlers.end())
            throw std::logic_error(std::string("no handler for ") + Member.Name);
        std::vector<VARTYPE> Types;
        for (const ParameterInfo& Parameter : Member.Parameters)
            Types.push_back(Parameter.Type);
        Table_.Add({Member.Name, Member.Id, Member.Kind, std::move(Types), Found->second});
        Handlers.erase(Found);
    }
    // Whatever is left was registered for a DISPID and kind that the interface does not list.
    if (!Handlers.empty())
        throw std::logic_error("a handler without an entry in the type information");
}

HRESULT KSTVReaderControl::GetIDsOfNames(std::span<const std::u16string_view> Names, DISPID* Ids)
{
    // Needs only the table, so names can still be resolved after the form is gone.
    return Table_.GetIDsOfNames(Names, Ids);
}

HRESULT KSTVReaderControl::Invoke(DISPID Member, std::uint16_t Flags, std::span<Variant> Arguments, Variant* Result,
                                  std::uint32_t* ArgumentError)
{
    // Tested before Form_ is looked at, since the form belongs to the user-interface thread. The
    // caller gets an error; the call is not passed on to the right thread.
    if (QThread::currentThread() != QApplication::instance()->thread())
        return RPC_E_WRONG_THREAD;
    if (!Form_)
        return E_UNEXPECTED;
    return Table_.Invoke(Member, Flags, Arguments, Result, ArgumentError);
}

HRESULT KSTVReaderControl::FindConnectionPoint(const IID& Iid, IConnectionPoint** Point)
{
    if (!Point)
        return E_POINTER;
    *Point = nullptr;
    if (Iid != DIID_IKSTVReaderEvents)
        return CONNECT_E_NOCONNECTION;
    *Point = Events_.Get();
    // The caller receives a reference of its own and has to release it.
    Events_->AddRef();
    return S_OK;
}

HRESULT KSTVReaderControl::SetParentWidget(QWidget* Parent)
{
    if (!Form_)
        return E_UNEXPECTED;
    // Comes after the null test because the thread is read from the form.
    if (QThread::currentThread() != Form_->thread())
        return RPC_E_WRONG_THREAD;
    Form_->setParent(Parent);
    // setParent hides a widget, so it has to be shown again even if it was visible before. With a
    // null Parent, or with Visible off, it stays hidden.
    Form_->setVisible(Parent && Form_->Properties().Visible);
    return S_OK;
}

// Null once the form is gone. The control keeps ownership and deletes the form in its destructor,
// so callers must not delete it.
QWidget* KSTVReaderControl::Widget() { return Form_; }

ServerClass ReaderServerClass()
{
    ServerClass Class;
    Class.Registration.Clsid = CLSID_KSTVReader;
    Class.Registration.Description = CoclassHelpText;
    Class.Registration.ProgId = "kstv.KSTVReader";
    // Agrees with Invoke, which turns away calls from other threads.
    Class.Registration.ThreadingModel = "Apartment";
    Class.Registration.Control = true;
    Class.Registration.MiscStatus = ControlMiscStatus;
    Class.Registration.ToolboxBitmap = 1;
    Class.Registration.TypeLibrary = TypeLibraryRegistration{LIBID_kstv, TypeLibraryVersion, TypeLibraryHelpText};
    // The constructor's exceptions, such as the one for a wrong thread, leave through this
    // function, so its caller has to deal with them.
    Class.Create = [] { return ComPtr<IUnknown>(static_cast<IKSTVReader*>(new KSTVReaderControl)); };
    return Class;
}

} // namespace kstv
