#include "ome_description.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <vector>

#include "visit_class.h"

namespace labelmex::files::ome_description {
namespace {

struct document_freer {
    void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using document_ptr = std::unique_ptr<xmlDoc, document_freer>;

struct text_freer {
    void operator()(xmlChar* t) const { xmlFree(t); }
};
using text_ptr = std::unique_ptr<xmlChar, text_freer>;

bool named(const xmlNode* node, const char* name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST name) == 0;
}

std::vector<xmlNode*> children(xmlNode* node, const char* name)
{
    std::vector<xmlNode*> found;
    for (xmlNode* c = node->children; c != nullptr; c = c->next) {
        if (named(c, name)) found.push_back(c);
    }
    return found;
}

// An attribute's value, empty when absent; `present` tells the two apart.
std::string attribute(xmlNode* node, const char* name, bool* present = nullptr)
{
    const text_ptr value(xmlGetProp(node, BAD_CAST name));
    if (present != nullptr) *present = value != nullptr;
    return value ? reinterpret_cast<const char*>(value.get()) : "";
}

std::string content(xmlNode* node)
{
    const text_ptr value(xmlNodeGetContent(node));
    return value ? reinterpret_cast<const char*>(value.get()) : "";
}

// A whole decimal count, or 0 for anything else.
uint64_t count_of(const std::string& text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18) return 0;
    return std::strtoull(text.c_str(), nullptr, 10);
}

// The planes of one Pixels element: SizeZ x SizeT x SizeC (a grey file's
// channels are planes of their own).
uint64_t planes_of(xmlNode* pixels)
{
    uint64_t planes = 1;
    for (const char* size : {"SizeZ", "SizeT", "SizeC"}) {
        const uint64_t n = count_of(attribute(pixels, size));
        if (n == 0 || planes > UINT32_MAX || n > UINT32_MAX) return 0;
        planes *= n;
    }
    return planes;
}

// OME's names of pixel types; logical pages are written as uint8.
std::string pixel_type(mxClassID class_id)
{
    if (class_id == mxLOGICAL_CLASS) return "uint8";
    return embedded_host::visit_label_class(
        class_id,
        [](auto type) -> std::string {
            using T = typename decltype(type)::type;
            if constexpr (std::is_floating_point_v<T>) return sizeof(T) == 4 ? "float" : "double";
            return std::string(std::is_signed_v<T> ? "int" : "uint") + std::to_string(8 * sizeof(T));
        },
        [] { return std::string(); });
}

unsigned significant_bits(mxClassID class_id)
{
    return class_id == mxLOGICAL_CLASS ? 8 : static_cast<unsigned>(8 * embedded_host::element_size(class_id));
}

bool host_is_big_endian()
{
    const uint16_t one = 1;
    return *reinterpret_cast<const unsigned char*>(&one) == 0;
}

// A UUID for the new file that follows from the old one and the new name:
// two FNV-1a hashes of both, marked as a version 8 (custom) UUID of the
// RFC 4122 variant.
std::string derived_uuid(const std::string& old_uuid, const std::string& file_name)
{
    const std::string seed = old_uuid + '\n' + file_name;
    uint64_t halves[2] = {14695981039346656037ULL, 0x6c62272e07bb0142ULL};
    for (uint64_t& h : halves) {
        for (const char c : seed) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    unsigned char bytes[16];
    for (int k = 0; k < 16; ++k) bytes[k] = static_cast<unsigned char>(halves[k / 8] >> (8 * (k % 8)));
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x80);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80);
    char text[37];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return "urn:uuid:" + std::string(text);
}

// The Pixels elements of every image, when their planes are the `pages`;
// none otherwise.
std::vector<xmlNode*> pixels_of_pages(xmlNode* root, std::size_t pages)
{
    std::vector<xmlNode*> found;
    uint64_t planes = 0;
    for (xmlNode* image : children(root, "Image")) {
        for (xmlNode* pixels : children(image, "Pixels")) {
            const uint64_t n = planes_of(pixels);
            if (n == 0) return {};
            planes += n;
            found.push_back(pixels);
        }
    }
    if (planes != pages) return {};
    return found;
}

// The UUID elements by which TiffData entries name the file that holds
// their planes, into `references`. False when one names a file other than
// this one (whose UUID is `own`, null when it has none).
bool find_own_references(const std::vector<xmlNode*>& pixels, const std::string* own, std::vector<xmlNode*>& references)
{
    for (xmlNode* p : pixels) {
        for (xmlNode* tiff_data : children(p, "TiffData")) {
            for (xmlNode* uuid : children(tiff_data, "UUID")) {
                if (own == nullptr || content(uuid) != *own) return false;
                references.push_back(uuid);
            }
        }
    }
    return true;
}

// Type, and SignificantBits and BigEndian where given, for pages of
// `class_id` in the byte order libtiff writes (the machine's).
void set_pixel_type(const std::vector<xmlNode*>& pixels, const std::string& type, mxClassID class_id)
{
    const std::string bits = std::to_string(significant_bits(class_id));
    for (xmlNode* p : pixels) {
        xmlSetProp(p, BAD_CAST "Type", BAD_CAST type.c_str());
        if (xmlHasProp(p, BAD_CAST "SignificantBits") != nullptr) {
            xmlSetProp(p, BAD_CAST "SignificantBits", BAD_CAST bits.c_str());
        }
        if (xmlHasProp(p, BAD_CAST "BigEndian") != nullptr) {
            xmlSetProp(p, BAD_CAST "BigEndian", BAD_CAST(host_is_big_endian() ? "true" : "false"));
        }
    }
}

// The file's UUID, and the references to it, as `uuid`; their FileName
// attributes as `file_name`.
void rename_file(xmlNode* root, const std::vector<xmlNode*>& references, const std::string& uuid,
                 const std::string& file_name)
{
    xmlSetProp(root, BAD_CAST "UUID", BAD_CAST uuid.c_str());
    for (xmlNode* reference : references) {
        xmlNodeSetContent(reference, BAD_CAST uuid.c_str());
        if (xmlHasProp(reference, BAD_CAST "FileName") == nullptr) continue;
        // A name that is not UTF-8 cannot stand in the document; the UUID
        // alone names the file.
        if (xmlCheckUTF8(BAD_CAST file_name.c_str()) != 0) {
            xmlSetProp(reference, BAD_CAST "FileName", BAD_CAST file_name.c_str());
        } else {
            xmlUnsetProp(reference, BAD_CAST "FileName");
        }
    }
}

// The document as UTF-8 text, without the line feed libxml2 ends it with.
std::string dumped(xmlDoc* doc)
{
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &text, &size, "UTF-8");
    const text_ptr written(text);
    if (!written) return "";
    std::string out(reinterpret_cast<const char*>(written.get()), static_cast<std::size_t>(size));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

}  // namespace

bool is_ome(const std::string& description)
{
    const std::size_t first = description.find_first_not_of(" \t\r\n");
    const std::size_t last = description.find_last_not_of(" \t\r\n");
    return first != std::string::npos && description[first] == '<' && last >= 3 &&
           description.compare(last - 3, 4, "OME>") == 0;
}

std::string fitted(const std::string& xml, mxClassID class_id, std::size_t pages, const std::string& file_name)
{
    const std::string type = pixel_type(class_id);
    if (type.empty() || xml.size() > INT_MAX || xml.find("<!DOCTYPE") != std::string::npos ||
        xml.find("<!ENTITY") != std::string::npos) {
        return "";
    }
    const document_ptr doc(xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                                         XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (root == nullptr || !named(root, "OME") || !children(root, "BinaryOnly").empty()) return "";

    // 1. The planes it counts are the pages, all of them in this file.
    const std::vector<xmlNode*> pixels = pixels_of_pages(root, pages);
    if (pixels.empty()) return "";
    bool has_uuid = false;
    const std::string old_uuid = attribute(root, "UUID", &has_uuid);
    std::vector<xmlNode*> references;
    if (!find_own_references(pixels, has_uuid ? &old_uuid : nullptr, references)) return "";

    // 2. The pixel type of the pages written.
    set_pixel_type(pixels, type, class_id);

    // 3. The new file's own UUID and name, where the old one's were.
    if (has_uuid) rename_file(root, references, derived_uuid(old_uuid, file_name), file_name);
    return dumped(doc.get());
}

}  // namespace labelmex::files::ome_description
