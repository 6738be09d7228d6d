/*
 * Creates and reads file specifications and keeps them in the catalogue's tree of attached files.
 * newEmbeddedFileSpec() only makes the objects; the file is listed as an attachment once
 * addFileAttachment() has entered the specification under a key. The readers accept incomplete
 * dictionaries by trying keys in order of preference and returning an empty result when none fits.
 */
#include "toolkit/file_specs.h"

#include "toolkit/name_tree.h"
#include "toolkit/text_encoding.h"

namespace qv::toolkit {

Obj newEmbeddedFileSpec(const Document& doc, std::u16string_view fileName, std::string_view data)
{
    Obj params = doc.newDict(1);
    // The size before compression: 1000 bytes of data give 1000, however short the stream becomes.
    params.put("Size", Obj::integer(static_cast<int64_t>(data.size())));
    Obj streamDict = doc.newDict(3);
    streamDict.put("Type", Obj::name("EmbeddedFile"));
    streamDict.put("Params", params);
    Obj stream = doc.addCompressedStream(data, streamDict);

    Obj ef = doc.newDict(1);
    // Stored under "F" alone; embeddedFileStream() finds it there after trying "UF".
    ef.put("F", stream);
    Obj spec = doc.newDict(4);
    spec.put("Type", Obj::name("Filespec"));
    spec.put("F", Obj::textString(fileName));
    spec.put("UF", Obj::textString(fileName));
    spec.put("EF", ef);
    return doc.addObject(spec);
}

std::u16string fileSpecPath(const Obj& fileSpec)
{
    if (fileSpec.isString())
        return fileSpec.asTextUtf16();
    if (!fileSpec.isDict())
        return {};
    for (const char* key : {"UF", "F", "Unix", "DOS", "Mac"}) {
        Obj entry = fileSpec.get(key);
        if (entry.isString()) {
            std::u16string path = entry.asTextUtf16();
            // An empty string does not end the search, so an empty "UF" still lets "F" supply the
            // path.
            if (!path.empty())
                return path;
        }
    }
    return {};
}

Obj embeddedFileStream(const Obj& fileSpec)
{
    if (!fileSpec.isDict())
        return {};
    Obj ef = fileSpec.get("EF");
    if (!ef.isDict())
        return {};
    for (const char* key : {"UF", "F"}) {
        Obj stream = ef.get(key);
        if (stream.isStream())
            return stream;
    }
    return {};
}

std::optional<std::string> embeddedFileData(const Obj& fileSpec)
{
    Obj stream = embeddedFileStream(fileSpec);
    // nullopt means that no stream was found, which callers can tell from an embedded file without
    // bytes.
    if (stream.empty())
        return std::nullopt;
    return stream.streamBytes();
}

Obj embeddedFilesTree(const Document& doc)
{
    Obj tree = doc.catalog().get("Names").get("EmbeddedFiles");
    return tree.isDict() ? tree : Obj();
}

void addFileAttachment(const Document& doc, std::u16string_view key, const Obj& fileSpec)
{
    Obj catalog = doc.catalog();
    Obj names = catalog.get("Names");
    if (!names.isDict()) {
        names = doc.newDict(1);
        catalog.put("Names", names);
    }
    Obj tree = names.get("EmbeddedFiles");
    if (!tree.isDict()) {
        Obj root = doc.newDict(1);
        // This "Names" is the tree root's array of alternating keys and values, not the catalogue
        // dictionary of the same name; a single pair takes two slots.
        root.put("Names", doc.newArray(2));
        tree = doc.addObject(root);
        names.put("EmbeddedFiles", tree);
    }
    nameTreeInsert(tree, Obj::textString(key), fileSpec);
}

} // namespace qv::toolkit
