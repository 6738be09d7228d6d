/*
 * Runs the colour space routines on 1 x 1 images built in memory and reads the dictionaries back.
 * A test stores a colour space directly or behind a reference, calls a routine, then asks whether
 * the entry is still a reference. Only a reference to a plain name is replaced by the name; arrays
 * and direct entries stay. The image comes before its soft mask, so an image that is refused
 * leaves the mask alone, while a refused mask does not undo the image.
 */
#include "core/base/image_colorspace.h"
#include "support/toolkit_test.h"
#include "toolkit/context.h"
#include "toolkit/document.h"
#include "toolkit/images.h"

#include <gtest/gtest.h>

namespace tk = qv::toolkit;
using namespace qv::core;
using tk::Obj;

namespace {

class ImageColorSpace : public kestrova::test::ToolkitTest {
protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        doc = tk::Document::create();
    }

    // A 1 x 1 image XObject (a stream) with this colour space.
    Obj image(const Obj& colorSpace)
    {
        Obj dict = doc.newDict();
        dict.put("Type", Obj::name("XObject"));
        dict.put("Subtype", Obj::name("Image"));
        dict.put("Width", Obj::integer(1));
        dict.put("Height", Obj::integer(1));
        dict.put("BitsPerComponent", Obj::integer(8));
        dict.put("ColorSpace", colorSpace);
        // Three bytes are one pixel of three 8-bit components; the data is not decoded here, so it
        // need not fit the other colour spaces.
        return doc.addStream(std::string(3, '\0'), dict);
    }

    Obj indirect(const Obj& value) { return doc.addObject(value); }

    Obj array(std::initializer_list<Obj> items)
    {
        Obj a = doc.newArray();
        for (const Obj& item : items)
            a.push(item);
        return a;
    }

    // The second element only has to be a stream: the tests look at the kind and identity of the
    // entry, not at a profile.
    Obj iccBased() { return array({Obj::name("ICCBased"), image(Obj::name("DeviceRGB"))}); }
    // The highest index is 0, so the table is a single RGB colour of three bytes.
    Obj indexed() { return array({Obj::name("Indexed"), Obj::name("DeviceRGB"), Obj::integer(0), Obj::string("abc")}); }
    Obj separation()
    {
        return array({Obj::name("Separation"), Obj::name("Spot"), Obj::name("DeviceGray"), Obj::null()});
    }

    tk::Document doc;
};

} // namespace

TEST_F(ImageColorSpace, IndirectNamesBecomeDirectOthersStay)
{
    struct Case {
        const char* what;
        Obj colorSpace;
        bool becomesDirect;
        // Read only where `becomesDirect` is true, hence null in the other rows.
        const char* name;
    };
    const Case cases[] = {
        {"indirect DeviceRGB", indirect(Obj::name("DeviceRGB")), true, "DeviceRGB"},
        {"indirect DeviceGray", indirect(Obj::name("DeviceGray")), true, "DeviceGray"},
        {"direct DeviceGray", Obj::name("DeviceGray"), false, nullptr},
        {"direct ICCBased array", iccBased(), false, nullptr},
        {"direct Indexed array", indexed(), false, nullptr},
        {"indirect ICCBased array", indirect(iccBased()), false, nullptr},
        {"indirect Separation array", indirect(separation()), false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Obj img = image(c.colorSpace);
        PdfImageDirectColorSpace(&img);
        // Read again after the call, since the change is made in the dictionary and not in
        // `c.colorSpace`.
        const Obj after = img.get("ColorSpace");
        if (c.becomesDirect) {
            EXPECT_FALSE(after.isIndirect());
            EXPECT_TRUE(after.isName(c.name));
            // The referenced object stays in the document.
            EXPECT_TRUE(doc.fetch(c.colorSpace.num()).isName(c.name));
        } else {
            // Two conditions: the entry leads to the same object, and a reference is still a
            // reference.
            EXPECT_TRUE(after.sameObject(c.colorSpace));
            EXPECT_EQ(after.isIndirect(), c.colorSpace.isIndirect());
        }
    }
}

TEST_F(ImageColorSpace, SoftMaskIsTreatedUnlessTheImageFailed)
{
    struct Case {
        const char* what;
        Obj imageSpace;
        bool maskTreated;
    };
    const Case cases[] = {
        {"image indirect name", indirect(Obj::name("DeviceRGB")), true},
        {"image direct name", Obj::name("DeviceRGB"), true},
        {"image direct array", indexed(), true},
        {"image indirect array stops the routine", indirect(iccBased()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew for each row, as a mask treated in an earlier one would already be direct.
        const Obj maskSpace = indirect(Obj::name("DeviceGray"));
        const Obj mask = image(maskSpace);
        const Obj img = image(c.imageSpace);
        img.put("SMask", mask);
        tk::Image handle(img);
        PdfImageObjDirectColorSpace(handle);
        const Obj after = mask.get("ColorSpace");
        // The last row keeps its reference, so the name is checked through `resolve()`, which
        // serves both outcomes.
        EXPECT_EQ(after.isIndirect(), !c.maskTreated);
        EXPECT_TRUE(after.resolve().isName("DeviceGray"));
    }
}

TEST_F(ImageColorSpace, MissingOrNullSoftMaskAndNullHandles)
{
    const Obj img = image(indirect(Obj::name("DeviceRGB")));
    img.put("SMask", Obj::null());
    PdfImageDirectColorSpace(&img);
    EXPECT_TRUE(img.get("ColorSpace").isName("DeviceRGB"));
    EXPECT_FALSE(img.get("ColorSpace").isIndirect());

    // A soft mask whose own colour space fails keeps the image's change.
    const Obj badMask = image(indirect(iccBased()));
    const Obj img2 = image(indirect(Obj::name("DeviceRGB")));
    img2.put("SMask", badMask);
    PdfImageDirectColorSpace(&img2);
    EXPECT_FALSE(img2.get("ColorSpace").isIndirect());
    EXPECT_TRUE(badMask.get("ColorSpace").isIndirect());

    // A null pointer and an empty object are passed over quietly, but an empty image handle
    // throws.
    PdfImageDirectColorSpace(nullptr);
    const Obj empty;
    PdfImageDirectColorSpace(&empty);
    EXPECT_THROW(PdfImageObjDirectColorSpace(tk::Image()), tk::ToolkitError);
}
