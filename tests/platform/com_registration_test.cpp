/*
 * Checks how a COM class gets into the registry and out again, and how an object is created from
 * what is stored there. The fixture provides a test root whose registry directory holds the
 * machine database, and the two helpers read keys through HKCR to compare them with what
 * registration wrote. The later tests go the whole way: they load the built server library, let it
 * register itself, create an object by its class id and then take the registration away. Order
 * matters there, since creation depends on the registration and unloading depends on the object
 * being released.
 */
#include "com_server/calculator.h"

#include "platform/com/creation.h"
#include "platform/com/registration.h"
#include "platform/registry.h"

#include "support/test_root.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

using namespace platform::com;
using namespace kestrova::test;
using platform::RegAccess;
using platform::RegKey;
using platform::RegRoot;

// Answers a marker text when the key cannot be opened, so a failed comparison shows a missing key
// apart from an empty value.
std::string DefaultValue(const std::string& Path)
{
    RegKey Key;
    std::string Text;
    if (Key.Open(RegRoot::ClassesRoot, Path, RegAccess::Read) != platform::ERROR_SUCCESS)
        return "<missing>";
    Key.QueryString("", Text);
    return Text;
}

// Any failure to open counts as absence, not just a missing key.
bool KeyExists(const std::string& Path)
{
    RegKey Key;
    return Key.Open(RegRoot::ClassesRoot, Path, RegAccess::Read) == platform::ERROR_SUCCESS;
}

class ComRegistrationTest : public ::testing::Test {
protected:
    kestrova::test::TestRoot Root;
    // The same ids as CLSID_Calculator and, below, LIBID_Calculator, written out as key names.
    // They have to change together with those constants.
    const std::string ClassKey = "CLSID\\{6B1F3E70-2A41-4C7B-9E55-0D3C8F1A2B64}";
    const std::string LibraryKey = "TypeLib\\{6B1F3E73-2A41-4C7B-9E55-0D3C8F1A2B64}";
};

TEST_F(ComRegistrationTest, RegistrationWritesTheKeysAndUnregistrationRemovesThem)
{
    const ClassRegistration Class = CalculatorRegistration();
    // The file need not exist: registration stores the path and these tests read it back as text.
    ASSERT_EQ(RegisterServerClass(Class, "/opt/kestrova/libcalc.so"), S_OK);
    EXPECT_EQ(DefaultValue(ClassKey), "Calculator Control");
    EXPECT_EQ(DefaultValue(ClassKey + "\\InprocServer32"), "/opt/kestrova/libcalc.so");
    RegKey Server;
    std::string Model;
    ASSERT_EQ(Server.Open(RegRoot::ClassesRoot, ClassKey + "\\InprocServer32", RegAccess::Read), 0);
    ASSERT_EQ(Server.QueryString("ThreadingModel", Model), 0);
    EXPECT_EQ(Model, "Apartment");
    EXPECT_EQ(DefaultValue(ClassKey + "\\ProgID"), "comtest.Calculator");
    EXPECT_EQ(DefaultValue("comtest.Calculator\\Clsid"), "{6B1F3E70-2A41-4C7B-9E55-0D3C8F1A2B64}");
    EXPECT_TRUE(KeyExists(ClassKey + "\\Control"));
    // The status 0x12000 from the registration is stored as decimal text: 65536 + 8192 = 73728.
    EXPECT_EQ(DefaultValue(ClassKey + "\\MiscStatus\\1"), "73728");
    // The bitmap entry is the server path followed by a comma and a resource number.
    EXPECT_EQ(DefaultValue(ClassKey + "\\ToolboxBitmap32"), "/opt/kestrova/libcalc.so,1");
    EXPECT_EQ(DefaultValue(ClassKey + "\\TypeLib"), "{6B1F3E73-2A41-4C7B-9E55-0D3C8F1A2B64}");
    EXPECT_EQ(DefaultValue(LibraryKey + "\\1.0"), "Calculator Library");
    // Below the version come the locale, 0 for neutral, and the platform, whose default value is
    // the library path.
    EXPECT_EQ(DefaultValue(LibraryKey + "\\1.0\\0\\linux64"), "/opt/kestrova/libcalc.so");
    // HKCR is the machine's Classes key.
    RegKey Machine;
    EXPECT_EQ(Machine.Open(RegRoot::LocalMachine, "SOFTWARE\\Classes\\" + ClassKey, RegAccess::Read), 0);

    std::string Path;
    ASSERT_EQ(RegisteredServerPath(CLSID_Calculator, Path), S_OK);
    EXPECT_EQ(Path, "/opt/kestrova/libcalc.so");

    ASSERT_EQ(UnregisterServerClass(Class), S_OK);
    EXPECT_FALSE(KeyExists(ClassKey));
    EXPECT_FALSE(KeyExists("comtest.Calculator"));
    EXPECT_FALSE(KeyExists(LibraryKey));
    // The shared parent key has to survive, because other classes would be registered below it.
    EXPECT_TRUE(KeyExists("CLSID"));
    EXPECT_EQ(RegisteredServerPath(CLSID_Calculator, Path), REGDB_E_CLASSNOTREG);
    // Unregistering again finds nothing to remove and is no failure.
    EXPECT_EQ(UnregisterServerClass(Class), S_OK);
}

TEST_F(ComRegistrationTest, RelativeOrEmptyServerPathsAreRefused)
{
    for (const char* Path : {"", "libcalc.so", "./libcalc.so"})
        EXPECT_EQ(RegisterServerClass(CalculatorRegistration(), Path), E_INVALIDARG) << Path;
    // The refusal comes before anything is written, so no partial class key is left behind.
    EXPECT_FALSE(KeyExists(ClassKey));
}

TEST_F(ComRegistrationTest, AReadOnlyMachineIsReportedAsAccessDenied)
{
    const ClassRegistration Class = CalculatorRegistration();
    // A first registration has to succeed while the database is still writable, so that there is
    // an old path to compare with afterwards.
    ASSERT_EQ(RegisterServerClass(Class, "/opt/kestrova/libcalc.so"), S_OK);
    ASSERT_EQ(::chmod((Root.Root() / "registry" / "machine.db").c_str(), 0444), 0);
    EXPECT_EQ(RegisterServerClass(Class, "/opt/kestrova/other.so"), E_ACCESSDENIED);
    EXPECT_EQ(UnregisterServerClass(Class), E_ACCESSDENIED);
    // The old path is still there: neither of the two refused calls changed the entry, and reading
    // works on the write-protected file.
    EXPECT_EQ(DefaultValue(ClassKey + "\\InprocServer32"), "/opt/kestrova/libcalc.so");
}

TEST_F(ComRegistrationTest, CreationThroughTheRegisteredLibrary)
{
    ComPtr<IDispatch> Object;
    // Nothing is registered in the fresh root yet, which also shows that the later success comes
    // from the self-registration.
    EXPECT_EQ(CoCreateInstance(CLSID_Calculator, Object), REGDB_E_CLASSNOTREG);

    // The server registers itself, as a registration tool would have it do.
    void* Library = ::dlopen(COM_TEST_SERVER_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(Library, nullptr) << ::dlerror();
    auto* Register = reinterpret_cast<DllRegisterServerFunction*>(::dlsym(Library, "DllRegisterServer"));
    ASSERT_NE(Register, nullptr);
    ASSERT_EQ(Register(), S_OK);
    std::string Path;
    ASSERT_EQ(RegisteredServerPath(CLSID_Calculator, Path), S_OK);
    // The library finds its own path, so the expected value is made canonical to match it when the
    // configured path contains links or relative parts.
    EXPECT_EQ(Path, std::filesystem::canonical(COM_TEST_SERVER_PATH).string());

    ASSERT_EQ(CoCreateInstance(CLSID_Calculator, Object), S_OK);
    // One argument is text on purpose: "22" is converted to a number on its way into the loaded
    // library, and 20 + 22 gives 42.
    std::vector<Variant> Arguments = {Variant::I4(20), Variant::Bstr(u"22")};
    Variant Result;
    ASSERT_EQ(InvokeByName(*Object, u"Add", DISPATCH_METHOD, Arguments, &Result), S_OK);
    EXPECT_EQ(Result.Integer, 42);

    // Aggregation is refused; an unknown interface is refused by the object.
    void* Raw = nullptr;
    // A non-null second argument asks for aggregation, which the class refuses whatever interface
    // is wanted.
    EXPECT_EQ(CoCreateInstance(CLSID_Calculator, Object.Get(), IID_IDispatch, &Raw), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(CoCreateInstance(CLSID_Calculator, nullptr, IID_IClassFactory, &Raw), E_NOINTERFACE);
    EXPECT_EQ(Raw, nullptr);

    // While an object lives the library stays; afterwards it may go.
    auto* CanUnloadNow = reinterpret_cast<DllCanUnloadNowFunction*>(::dlsym(Library, "DllCanUnloadNow"));
    EXPECT_EQ(CanUnloadNow(), S_FALSE);
    // Drops the last object from the library, which turns the answer of DllCanUnloadNow from
    // S_FALSE to S_OK.
    Object.Reset();
    EXPECT_EQ(CanUnloadNow(), S_OK);
    CoFreeUnusedLibraries();

    // The handle opened by the test keeps the library mapped even if the creation layer has closed
    // its own, so symbols can still be looked up until dlclose.
    auto* Unregister = reinterpret_cast<DllRegisterServerFunction*>(::dlsym(Library, "DllUnregisterServer"));
    ASSERT_EQ(Unregister(), S_OK);
    EXPECT_FALSE(KeyExists(ClassKey));
    EXPECT_EQ(CoCreateInstance(CLSID_Calculator, Object), REGDB_E_CLASSNOTREG);
    ::dlclose(Library);
}

TEST_F(ComRegistrationTest, CreationFailsCleanlyForBrokenRegistrations)
{
    ClassRegistration Class = CalculatorRegistration();
    // An absolute path is accepted without a look at the file, so the problem shows up at
    // creation.
    ASSERT_EQ(RegisterServerClass(Class, "/nonexistent/libcalc.so"), S_OK);
    ComPtr<IDispatch> Object;
    EXPECT_EQ(CoCreateInstance(CLSID_Calculator, Object), CO_E_DLLNOTFOUND);
    // A loadable library that is no server.
    ASSERT_EQ(RegisterServerClass(Class, "/lib/x86_64-linux-gnu/libm.so.6"), S_OK);
    // The maths library loads but exports no DllGetClassObject, which gives a different code from
    // a library that cannot be loaded.
    EXPECT_EQ(CoCreateInstance(CLSID_Calculator, Object), CO_E_ERRORINDLL);
    // A relative path written into the registry by hand is not loaded.
    RegKey Key;
    ASSERT_EQ(Key.Open(RegRoot::ClassesRoot, ClassKey + "\\InprocServer32", RegAccess::AllAccess), 0);
    // Written directly, because RegisterServerClass would refuse a relative path. Creation has to
    // check the stored path again for itself.
    ASSERT_EQ(Key.SetString("", "libcalc.so"), 0);
    EXPECT_EQ(CoCreateInstance(CLSID_Calculator, Object), CO_E_DLLNOTFOUND);
    EXPECT_FALSE(Object);
}

} // namespace
