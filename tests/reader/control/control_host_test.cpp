// The reader control as a host meets it: libkstv.so registered, created
// through the registry and driven through IDispatch, by name and by DISPID,
// with its events on a connected sink and its form embedded in a window of
// the host. The fake engine is the install folder's engine.
#include "control_fixture.h"

#include "reader/control/kstv_type_info.h"

#include "platform/com/class_factory.h"
#include "platform/com/connection_point.h"
#include "platform/com/creation.h"
#include "platform/com/widget_control.h"
#include "platform/registry.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QToolBar>

#include <dlfcn.h>

#include <map>
#include <thread>

namespace {

using namespace platform::com;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

// Reads the default value of a class key, or a named value when Name is given. The marker
// "<missing>" comes back just when the key does not open, so a test can tell an absent key from
// one whose value is empty.
std::string DefaultValue(const std::string& Path, const char* Name = "")
{
    RegKey Key;
    std::string Text;
    if (Key.Open(RegRoot::ClassesRoot, Path, RegAccess::Read) != platform::ERROR_SUCCESS)
        return "<missing>";
    Key.QueryString(Name, Text);
    return Text;
}

// The library, loaded as the registration tool loads it.
void* Library()
{
    // Loaded once and never closed, so function pointers taken from it stay valid for the whole
    // run. RTLD_NOW makes an unresolved symbol fail here rather than in the middle of a test, and
    // RTLD_LOCAL keeps the exports out of the global scope, to be reached through dlsym.
    static void* Handle = ::dlopen(KSTV_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    return Handle;
}

template <class Function>
Function* Export(const char* Name)
{
    // A name the library does not export gives null, and nothing checks that Function matches the
    // export's real signature; the caller must pick the right type.
    return reinterpret_cast<Function*>(::dlsym(Library(), Name));
}

// A sink of IKSTVReaderEvents: logs each event; OnKeyPress answers with
// KeyAnswer when it is set.
class EventSink : public ComObject<IDispatch> {
public:
    // Events arrive by DISPID through Invoke, so the sink has no names to offer.
    HRESULT GetIDsOfNames(std::span<const std::u16string_view>, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID Member, std::uint16_t, std::span<Variant> Arguments, Variant*, std::uint32_t*) override
    {
        Events.push_back(Member);
        // The key comes by reference to a 16-bit value, which lets the sink answer by overwriting
        // it. The typed key is recorded first, so Keys holds what arrived and not what was
        // answered.
        if (Member == kstv::EventOnKeyPress && !Arguments.empty() && Arguments[0].IsByRef()) {
            auto* Key = static_cast<std::int16_t*>(Arguments[0].Reference);
            Keys.push_back(static_cast<char16_t>(*Key));
            if (KeyAnswer)
                *Key = static_cast<std::int16_t>(*KeyAnswer);
        }
        return S_OK;
    }
    int Count(DISPID Event) const { return static_cast<int>(std::count(Events.begin(), Events.end(), Event)); }

    std::vector<DISPID> Events;
    std::vector<char16_t> Keys;
    // Unset means the key passes unchanged. That differs from a set u'\0', which is an answer of
    // its own and swallows the key.
    std::optional<char16_t> KeyAnswer;

protected:
    void* QueryExtraInterface(const IID& Iid) override
    {
        // The event interface is a dispatch interface with no methods of its own beyond IDispatch,
        // so the same pointer serves when a caller asks for it by its own id.
        return Iid == kstv::DIID_IKSTVReaderEvents ? static_cast<IDispatch*>(this) : nullptr;
    }
};

// Closes every modal dialog that opens while it lives, keeping its texts.
class ModalCloser {
public:
    ModalCloser()
    {
        // A modal dialog runs a nested event loop inside the call that opened it, and the test's
        // next line waits for that call. The timer still fires in the nested loop, so the dialog
        // can be closed from there. Its label texts are copied before the close; empty labels are
        // skipped.
        QObject::connect(&Timer_, &QTimer::timeout, [this] {
            if (QWidget* Modal = QApplication::activeModalWidget()) {
                for (const QLabel* Label : Modal->findChildren<QLabel*>())
                    if (!Label->text().isEmpty())
                        Texts.push_back(Label->text().toStdString());
                Modal->close();
            }
        });
        // An interval of zero fires whenever the event loop has nothing else pending, so a dialog
        // is noticed soon after it opens.
        Timer_.start(0);
    }
    std::vector<std::string> Texts;

private:
    QTimer Timer_;
};

// The library is loaded and registered once for the suite, while each test gets a control of its
// own. A test that changes the registration must therefore restore it before it ends.
class ControlHostTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The machine is set up before anything else because registration, further down, writes to
        // the registry. The constant names the engine's file, and the product key wants the folder
        // that holds it.
        kestrova::test::UseControlMachine(std::filesystem::path(FAKE_ENGINE_INSTALL_PATH).parent_path());
        kestrova::test::ControlApplication();
        ASSERT_NE(Library(), nullptr) << ::dlerror();
        ASSERT_EQ(Export<DllRegisterServerFunction>("DllRegisterServer")(), S_OK);
    }
    void SetUp() override { ASSERT_EQ(CoCreateInstance(kstv::CLSID_KSTVReader, Control), S_OK); }
    void TearDown() override { Control.Reset(); }

    // The arguments are taken by value because invoking needs a span it may write to. That lets
    // tests pass braced lists and rows of constant tables.
    HRESULT Call(std::u16string_view Name, std::uint16_t Kind, std::vector<Variant> Arguments = {},
                 Variant* Result = nullptr)
    {
        return InvokeByName(*Control, Name, Kind, Arguments, Result);
    }
    // Skips the name lookup and goes straight to Invoke. ArgumentError, when given, receives the
    // index of the argument that was refused.
    HRESULT CallId(DISPID Id, std::uint16_t Kind, std::vector<Variant> Arguments = {}, Variant* Result = nullptr,
                   std::uint32_t* ArgumentError = nullptr)
    {
        return Control->Invoke(Id, Kind, Arguments, Result, ArgumentError);
    }
    // The pointer is borrowed: the form belongs to the control, and it must not be used once the
    // control or the form's host window is gone.
    QWidget* Form()
    {
        ComPtr<IWidgetControl> Widget;
        EXPECT_EQ(Control.As(Widget), S_OK);
        return Widget ? Widget->Widget() : nullptr;
    }
    ComPtr<IConnectionPoint> EventsPoint()
    {
        ComPtr<IConnectionPointContainer> Container;
        EXPECT_EQ(Control.As(Container), S_OK);
        ComPtr<IConnectionPoint> Point;
        EXPECT_EQ(Container->FindConnectionPoint(kstv::DIID_IKSTVReaderEvents, Point.ReleaseAndGetAddressOf()), S_OK);
        return Point;
    }

    // The fixture's own reference. Several tests drop it early to see what the last release does,
    // and resetting it again in TearDown does no harm.
    ComPtr<IDispatch> Control;
};

TEST_F(ControlHostTest, RegistrationWritesTheControlsKeys)
{
    const std::string Class = "CLSID\\{7C11C6ED-D06A-49F0-A226-9E1005FBC347}";
    // The registered path is compared in its resolved form, so symbolic links or relative parts in
    // the build's path do not matter.
    const std::string Path = std::filesystem::canonical(KSTV_LIBRARY_PATH).string();
    EXPECT_EQ(DefaultValue(Class), "KSTVReader Control");
    EXPECT_EQ(DefaultValue(Class + "\\InprocServer32"), Path);
    EXPECT_EQ(DefaultValue(Class + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(DefaultValue(Class + "\\MiscStatus\\1"), "73728");
    EXPECT_EQ(DefaultValue(Class + "\\ToolboxBitmap32"), Path + ",1");
    EXPECT_EQ(DefaultValue(Class + "\\TypeLib"), "{3CB6130E-9554-42C1-9A90-515ECB83F8B4}");
    EXPECT_EQ(DefaultValue(Class + "\\Version"), "1.0");
    EXPECT_NE(DefaultValue(Class + "\\Control"), "<missing>");
    EXPECT_EQ(DefaultValue("TypeLib\\{3CB6130E-9554-42C1-9A90-515ECB83F8B4}\\1.0"), "Brevane ActiveX Control");
    RegKey Machine;
    // The class was read through ClassesRoot so far; finding it under the machine's own classes
    // shows that it was registered for the machine.
    EXPECT_EQ(Machine.Open(RegRoot::LocalMachine, "SOFTWARE\\Classes\\" + Class, RegAccess::Read), 0);
}

TEST_F(ControlHostTest, UnregisteringRemovesTheClassAndCreationFailsUntilRegisteredAgain)
{
    // The control is released first, so the library is unregistered with no control of this test
    // alive.
    Control.Reset();
    ASSERT_EQ(Export<DllRegisterServerFunction>("DllUnregisterServer")(), S_OK);
    EXPECT_EQ(DefaultValue("CLSID\\{7C11C6ED-D06A-49F0-A226-9E1005FBC347}"), "<missing>");
    EXPECT_EQ(DefaultValue("TypeLib\\{3CB6130E-9554-42C1-9A90-515ECB83F8B4}\\1.0"), "<missing>");
    EXPECT_EQ(CoCreateInstance(kstv::CLSID_KSTVReader, Control), REGDB_E_CLASSNOTREG);
    // Registration runs once per suite, so without this step SetUp would fail for the tests that
    // follow.
    ASSERT_EQ(Export<DllRegisterServerFunction>("DllRegisterServer")(), S_OK);
    EXPECT_EQ(CoCreateInstance(kstv::CLSID_KSTVReader, Control), S_OK);
}

TEST_F(ControlHostTest, TheServerStaysWhileAControlLives)
{
    auto* CanUnloadNow = Export<DllCanUnloadNowFunction>("DllCanUnloadNow");
    // The control made by SetUp is what keeps the answer at S_FALSE. After the reset below, S_OK
    // also shows that no earlier test left an object behind.
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    Control.Reset();
    EXPECT_EQ(CanUnloadNow(), S_OK);
    // Another class or interface is refused.
    void* Raw = nullptr;
    const CLSID Other = MakeGuid("{00000000-0000-0000-0000-000000000001}");
    EXPECT_EQ(Export<DllGetClassObjectFunction>("DllGetClassObject")(&Other, &IID_IClassFactory, &Raw),
              CLASS_E_CLASSNOTAVAILABLE);
    // Here the class is found but the interface is not: the control offers a container of
    // connection points and is not one itself.
    EXPECT_EQ(CoCreateInstance(kstv::CLSID_KSTVReader, nullptr, IID_IConnectionPoint, &Raw), E_NOINTERFACE);
}

// Every property by name and by DISPID: its type, and a written value read back.
TEST_F(ControlHostTest, EveryPropertyByNameAndDispid)
{
    struct PropertyCase {
        std::u16string Name;
        DISPID Id;
        VARTYPE Type;
        std::optional<Variant> Written; // none: read only
    };
    // The negative numbers are automation's stock DISPIDs, shared by controls in general; the
    // positive ones are this control's own. Non-ASCII text in Caption and HelpFile checks that
    // strings survive the trip whole.
    const std::vector<PropertyCase> Cases = {
        {u"Visible", 1, VT_BOOL, Variant::Bool(false)},
        {u"AutoScroll", 2, VT_BOOL, Variant::Bool(true)},
        {u"AutoSize", 3, VT_BOOL, Variant::Bool(true)},
        {u"Caption", -518, VT_BSTR, Variant::Bstr(u"Reader \u05D0\u05D1 \u4E2D")},
        {u"Color", -501, VT_I4, Variant::I4(0x00336699)},
        {u"KeyPreview", 5, VT_BOOL, Variant::Bool(true)},
        {u"PixelsPerInch", 6, VT_I4, Variant::I4(120)},
        {u"PrintScale", 7, VT_I4, Variant::I4(kstv::poPrintToFit)},
        {u"Scaled", 8, VT_BOOL, Variant::Bool(false)},
        {u"Active", 9, VT_BOOL, std::nullopt},
        {u"DropTarget", 10, VT_BOOL, Variant::Bool(true)},
        {u"HelpFile", 11, VT_BSTR, Variant::Bstr(u"/opt/help/kstv40EN.chm \u00E9")},
        {u"DoubleBuffered", 12, VT_BOOL, Variant::Bool(true)},
        {u"AlignDisabled", 13, VT_BOOL, std::nullopt},
        {u"VisibleDockClientCount", 14, VT_I4, std::nullopt},
        {u"Enabled", -514, VT_BOOL, Variant::Bool(false)},
        {u"Cursor", 15, VT_I2, Variant::I2(-21)},
        {u"HelpType", 16, VT_I4, Variant::I4(kstv::htKeyword)},
        {u"HelpKeyword", 17, VT_BSTR, Variant::Bstr(u"Printing")},
        {u"Src", 4, VT_BSTR, std::nullopt},
    };
    for (const PropertyCase& Case : Cases) {
        SCOPED_TRACE(QString::fromStdU16String(Case.Name).toStdString());
        DISPID Id = 0;
        const std::u16string_view Names[] = {Case.Name};
        ASSERT_EQ(Control->GetIDsOfNames(Names, &Id), S_OK);
        EXPECT_EQ(Id, Case.Id);
        // Reading before writing checks the type of the initial value too, not just of one the
        // test has stored.
        Variant Read;
        ASSERT_EQ(CallId(Case.Id, DISPATCH_PROPERTYGET, {}, &Read), S_OK);
        EXPECT_EQ(Read.Type, Case.Type);
        if (!Case.Written) {
            if (Case.Id != 4) {
                // The value just read is written back, so its type is right and the refusal can
                // only concern the missing write access. Src is left out of this check; the table
                // covers its name, number and type alone.
                EXPECT_EQ(CallId(Case.Id, DISPATCH_PROPERTYPUT, {Read}), DISP_E_MEMBERNOTFOUND);
            }
            continue;
        }
        // Written by DISPID and read by name, so both routes must reach the same stored value.
        ASSERT_EQ(CallId(Case.Id, DISPATCH_PROPERTYPUT, {*Case.Written}), S_OK);
        ASSERT_EQ(Call(Case.Name, DISPATCH_PROPERTYGET, {}, &Read), S_OK);
        EXPECT_EQ(Read.Type, Case.Type);
        EXPECT_EQ(Read.Integer, Case.Written->Integer);
        EXPECT_EQ(Read.Text, Case.Written->Text);
    }
    // The form follows: caption, colour, enabled, cursor.
    QWidget* Widget = Form();
    ASSERT_NE(Widget, nullptr);
    EXPECT_EQ(Widget->windowTitle(), QStringLiteral("Reader \u05D0\u05D1 \u4E2D"));
    // The colour number holds red in its lowest byte: 0x00336699 gives red 0x99, green 0x66 and
    // blue 0x33, the reverse of the order Qt's constructor would suggest from reading the number.
    EXPECT_EQ(Widget->palette().color(QPalette::Window), QColor(0x99, 0x66, 0x33));
    EXPECT_FALSE(Widget->isEnabled());
    EXPECT_EQ(Widget->cursor().shape(), Qt::PointingHandCursor);
    // A system colour index takes the palette's colour.
    ASSERT_EQ(Call(u"Color", DISPATCH_PROPERTYPUT, {Variant::I4(static_cast<std::int32_t>(0x8000000F))}), S_OK);
    // The high bit of 0x8000000F marks an index instead of a colour, and index 15 is the button
    // face, hence the palette's Button role.
    EXPECT_EQ(Widget->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
}

TEST_F(ControlHostTest, TheFontIsAnObjectThatReadsAndWritesTheFormsFont)
{
    Variant Font;
    // The property yields an object, not a copy of the settings. The writes below go to that
    // object and the form's font changes without the property being put back.
    ASSERT_EQ(CallId(-512, DISPATCH_PROPERTYGET, {}, &Font), S_OK);
    ASSERT_EQ(Font.Type, VT_DISPATCH);
    ComPtr<IDispatch> Object;
    ASSERT_EQ(Font.Object.As(Object), S_OK);
    std::vector<Variant> Size = {Variant::R8(17)};
    std::vector<Variant> Bold = {Variant::Bool(true)};
    ASSERT_EQ(InvokeByName(*Object, u"Size", DISPATCH_PROPERTYPUT, Size, nullptr), S_OK);
    ASSERT_EQ(InvokeByName(*Object, u"Bold", DISPATCH_PROPERTYPUT, Bold, nullptr), S_OK);
    EXPECT_EQ(Form()->font().pointSizeF(), 17);
    EXPECT_TRUE(Form()->font().bold());
    // Writing another control's font object (by value or by reference) copies it.
    ComPtr<IDispatch> Other;
    // A fresh control still has its initial font, which is not bold. Assigning it must therefore
    // clear the bold set above, which shows that the settings came across.
    ASSERT_EQ(CoCreateInstance(kstv::CLSID_KSTVReader, Other), S_OK);
    Variant OtherFont;
    ASSERT_EQ(InvokeByName(*Other, u"Font", DISPATCH_PROPERTYGET, {}, &OtherFont), S_OK);
    ASSERT_EQ(CallId(-512, DISPATCH_PROPERTYPUTREF, {OtherFont}), S_OK);
    EXPECT_FALSE(Form()->font().bold());
    // A dispatch value holding null has the right type but no font to copy, so the answer is
    // E_POINTER and not a type mismatch.
    EXPECT_EQ(CallId(-512, DISPATCH_PROPERTYPUT, {Variant::Dispatch(nullptr)}), E_POINTER);
}

TEST_F(ControlHostTest, EveryMethodByNameAndDispidSucceedsWithoutADocument)
{
    struct MethodCase {
        std::u16string Name;
        DISPID Id;
        std::vector<Variant> Arguments;
    };
    // With no document open these calls have nothing to act on and must still return S_OK, so a
    // host need not check for a document first. DISPID 24 is missing from the rows because
    // LoadFile is looked up separately below.
    const std::vector<MethodCase> Cases = {
        {u"GoBackwardStack", 18, {}},
        {u"GoForwardStack", 19, {}},
        {u"GotoFirstPage", 20, {}},
        {u"GotoLastPage", 21, {}},
        {u"GotoNextPage", 22, {}},
        {u"GotoPreviousPage", 23, {}},
        {u"Print", 25, {}},
        {u"PrintAll", 26, {}},
        {u"PrintAllFit", 27, {Variant::Bool(true)}},
        {u"PrintPages", 28, {Variant::I4(1), Variant::I4(2)}},
        {u"PrintPagesFit", 29, {Variant::I4(1), Variant::I4(2), Variant::Bool(false)}},
        {u"PrintWithDialog", 30, {}},
        {u"SetCurrentHighlight", 31, {Variant::I4(1), Variant::I4(2), Variant::I4(3), Variant::I4(4)}},
        {u"SetCurrentPage", 32, {Variant::I4(3)}},
        {u"SetLayoutMode", 33, {Variant::Bstr(u"SinglePage")}},
        {u"SetNamedDest", 34, {Variant::Bstr(u"chapter1")}},
        {u"SetPageMode", 35, {Variant::Bstr(u"none")}},
        {u"SetShowScrollbars", 36, {Variant::Bool(false)}},
        {u"SetShowToolbar", 37, {Variant::Bool(true)}},
        {u"SetView", 38, {Variant::Bstr(u"FitH")}},
        {u"SetViewRect", 39, {Variant::R4(0), Variant::R4(0), Variant::R4(100), Variant::R4(100)}},
        {u"SetViewScroll", 40, {Variant::Bstr(u"FitH"), Variant::R4(10)}},
        {u"SetZoom", 41, {Variant::R4(1.5f)}},
        {u"SetZoomScroll", 42, {Variant::R4(1), Variant::R4(0), Variant::R4(0)}},
        {u"GetVersions", 43, {}},
    };
    for (const MethodCase& Case : Cases) {
        SCOPED_TRACE(QString::fromStdU16String(Case.Name).toStdString());
        DISPID Id = 0;
        const std::u16string_view Names[] = {Case.Name};
        ASSERT_EQ(Control->GetIDsOfNames(Names, &Id), S_OK);
        EXPECT_EQ(Id, Case.Id);
        // Each method runs twice, once by number and once by name, so it must also succeed when
        // repeated.
        EXPECT_EQ(CallId(Case.Id, DISPATCH_METHOD, Case.Arguments), S_OK);
        EXPECT_EQ(Call(Case.Name, DISPATCH_METHOD, Case.Arguments), S_OK);
    }
    // Written in lower case on purpose: the lookup ignores case and still finds LoadFile. The
    // method is not invoked, since a file that fails to open brings up a dialog.
    const std::u16string_view LoadFile[] = {u"loadfile"};
    DISPID Id = 0;
    EXPECT_EQ(Control->GetIDsOfNames(LoadFile, &Id), S_OK);
    EXPECT_EQ(Id, 24);
}

TEST_F(ControlHostTest, TypeMismatchesAndMisuseAreRefused)
{
    // Starts at a value no call here would report, so that the 0 expected next must have been
    // written by the control.
    std::uint32_t Bad = 99;
    EXPECT_EQ(CallId(24, DISPATCH_METHOD, {Variant::Dispatch(Control.Get())}, nullptr, &Bad), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Bad, 0u);
    // Arguments are counted from zero in the order they are passed: the first one converts, "two"
    // does not, so the index is 1.
    EXPECT_EQ(CallId(28, DISPATCH_METHOD, {Variant::I4(1), Variant::Bstr(u"two")}, nullptr, &Bad), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(Bad, 1u);
    // Text is accepted as a number only if all of it is one; "1.5x" fails on its last character,
    // while "144" below passes.
    EXPECT_EQ(CallId(41, DISPATCH_METHOD, {Variant::Bstr(u"1.5x")}), DISP_E_TYPEMISMATCH);
    // Cursor is a 16-bit property with a top value of 32767, so 70000 is refused and not cut down
    // to fit.
    EXPECT_EQ(CallId(15, DISPATCH_PROPERTYPUT, {Variant::I4(70000)}), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(CallId(-501, DISPATCH_PROPERTYPUT, {Variant::Bstr(u"red")}), DISP_E_TYPEMISMATCH);
    // Numbers as text are coerced, as automation does.
    EXPECT_EQ(CallId(6, DISPATCH_PROPERTYPUT, {Variant::Bstr(u"144")}), S_OK);
    EXPECT_EQ(CallId(41, DISPATCH_METHOD, {}), DISP_E_BADPARAMCOUNT);
    EXPECT_EQ(CallId(20, DISPATCH_METHOD, {Variant::I4(1)}), DISP_E_BADPARAMCOUNT);
    // An unknown number and a method read as a property give the same error, because the member is
    // matched together with the kind of call. An unknown name fails earlier, in the lookup, with
    // an error of its own.
    EXPECT_EQ(CallId(99, DISPATCH_METHOD), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(CallId(20, DISPATCH_PROPERTYGET), DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(Call(u"NoSuchMember", DISPATCH_METHOD), DISP_E_UNKNOWNNAME);
    // Enumerations take only their values.
    EXPECT_EQ(CallId(7, DISPATCH_PROPERTYPUT, {Variant::I4(3)}), E_INVALIDARG);
    EXPECT_EQ(CallId(16, DISPATCH_PROPERTYPUT, {Variant::I4(-1)}), E_INVALIDARG);
    // Every call belongs on the host's user-interface thread.
    HRESULT FromThread = S_OK;
    std::thread Other([&] { FromThread = CallId(20, DISPATCH_METHOD); });
    // Joining before the check makes the result written by the other thread visible here without a
    // lock.
    Other.join();
    EXPECT_EQ(FromThread, RPC_E_WRONG_THREAD);
}

TEST_F(ControlHostTest, OpeningAFileThatCannotBeOpenedSaysSo)
{
    Variant Src;
    ASSERT_EQ(Call(u"Src", DISPATCH_PROPERTYGET, {}, &Src), S_OK);
    EXPECT_EQ(Src.Text, u"");
    // Must exist before LoadFile is called, because that call does not return until its message is
    // dismissed.
    ModalCloser Closer;
    // The failure is told to the user in a dialog, while the caller still gets S_OK. Comparing the
    // whole list also shows that one message appeared and not several.
    EXPECT_EQ(Call(u"LoadFile", DISPATCH_METHOD, {Variant::Bstr(u"/nonexistent/file.pdf")}), S_OK);
    EXPECT_EQ(Closer.Texts,
              std::vector<std::string>{"The selected document can not be opened.\n\n/nonexistent/file.pdf"});
    ASSERT_EQ(Call(u"Src", DISPATCH_PROPERTYGET, {}, &Src), S_OK);
    // The failed file leaves no trace in Src, which stays empty as it was before the call.
    EXPECT_EQ(Src.Text, u"");
}

TEST_F(ControlHostTest, EventsReachTheConnectedSink)
{
    auto Sink = MakeComObject<EventSink>();
    ComPtr<IConnectionPoint> Point = EventsPoint();
    std::uint32_t Cookie = 0;
    // The sink is connected before the form gets its parent, so that OnCreate is still to come and
    // can be counted.
    ASSERT_EQ(Point->Advise(Sink.Get(), &Cookie), S_OK);

    QWidget Host;
    Host.resize(900, 600);
    ComPtr<IWidgetControl> Widget;
    ASSERT_EQ(Control.As(Widget), S_OK);
    ASSERT_EQ(Widget->SetParentWidget(&Host), S_OK);
    QWidget* Form = Widget->Widget();
    ASSERT_EQ(Form->parentWidget(), &Host);
    Host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Host));
    EXPECT_EQ(Sink->Count(kstv::EventOnCreate), 1);
    // Painting happens later, from the event loop, and how often depends on the window system, so
    // the test waits for at least one event and fixes no number.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sink->Count(kstv::EventOnPaint) > 0; }));

    QTest::mouseClick(Form, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(Sink->Count(kstv::EventOnClick), 1);
    // The click count was checked before this line, as a double click can bring further clicks
    // with it.
    QTest::mouseDClick(Form, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_EQ(Sink->Count(kstv::EventOnDblClick), 1);

    // Keys: the form's own, then with KeyPreview those of its controls,
    // which the sink may change or swallow; every UTF-16 unit comes through whole.
    QTest::keyClick(Form, Qt::Key_A);
    // KeyPreview is still off here, and the key was sent to the form itself.
    ASSERT_EQ(Sink->Keys, std::vector<char16_t>{u'a'});
    ASSERT_EQ(Call(u"KeyPreview", DISPATCH_PROPERTYPUT, {Variant::Bool(true)}), S_OK);
    auto* Edit = new QLineEdit(Form);
    Edit->show();
    // The edit field has the focus of the next key: A is typed, the sink turns it into b, and the
    // field must show b.
    Sink->KeyAnswer = u'b';
    QTest::keyClick(Edit, Qt::Key_A);
    EXPECT_EQ(Edit->text(), QStringLiteral("b"));
    Sink->KeyAnswer.reset();
    // Built by hand with key code 0 so that the character travels in the event's text alone.
    // U+05D0 does not fit in one byte, so a narrowing step along the way would show up in both
    // checks below.
    QKeyEvent Hebrew(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(0x05D0)));
    QApplication::sendEvent(Edit, &Hebrew);
    EXPECT_EQ(Edit->text(), QStringLiteral("b\u05D0"));
    EXPECT_EQ(Sink->Keys.back(), u'\u05D0');
    // A zero answer swallows the key: the field keeps its text, though the sink has still seen the
    // key.
    Sink->KeyAnswer = u'\0';
    QTest::keyClick(Edit, Qt::Key_C);
    EXPECT_EQ(Edit->text(), QStringLiteral("b\u05D0"));
    // The four are the a sent to the form and the three sent to the field: the one changed to b,
    // the Hebrew letter and the swallowed c. A key reported by both the field and the form would
    // raise the count.
    EXPECT_EQ(Sink->Count(kstv::EventOnKeyPress), 4) << "each key reaches the sink once";

    // Releasing the control destroys its form: OnDestroy, once.
    Widget.Reset();
    // The references to the widget interface, the connection point and the control are all given
    // up, as one left over could keep the control alive. Form and Edit dangle from here on; the
    // sink survives because the test holds it.
    Point.Reset();
    Control.Reset();
    EXPECT_EQ(Sink->Count(kstv::EventOnDestroy), 1);
    // The host window is still alive, so the toolbar is gone because the form was destroyed, not
    // because its parent was.
    EXPECT_TRUE(Host.findChildren<QToolBar*>().isEmpty());
}

TEST_F(ControlHostTest, AFormDestroyedWithItsHostWindowLeavesTheControlAnswering)
{
    auto Host = std::make_unique<QWidget>();
    ComPtr<IWidgetControl> Widget;
    ASSERT_EQ(Control.As(Widget), S_OK);
    // Parenting hands the form to the host in Qt's sense: deleting the host deletes its child
    // widgets, the form included, while the control object lives on by its reference count.
    ASSERT_EQ(Widget->SetParentWidget(Host.get()), S_OK);
    Host.reset();
    // The control notices the loss and reports null instead of a stale pointer.
    EXPECT_EQ(Widget->Widget(), nullptr);
    EXPECT_EQ(Widget->SetParentWidget(nullptr), E_UNEXPECTED);
    // The same call returns S_OK when there is merely no document; without a form it fails with
    // E_UNEXPECTED, so a host can tell the two apart.
    EXPECT_EQ(CallId(20, DISPATCH_METHOD), E_UNEXPECTED);
}

} // namespace
