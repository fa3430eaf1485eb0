/*
 * Writes small spreadsheet packages as strings of XML and zips them in memory. For xlsx, the
 * caller nests the output of `c` in `row` and hands it over as sheet data; `xlsx` wraps it with
 * `worksheet`, adds the fixed parts and zips the list. For ods, `tc` goes into `tr`, `tr` into
 * `table`, and `ods` wraps the tables with `content`. Only the shared strings are escaped, so
 * names, values and attributes have to be valid XML as passed.
 */
#include "book_package.hpp"

namespace book {
namespace {

// Common start of the relationship types; `rel` appends the last word, such as "worksheet".
const char* const kRelType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The target is relative to the folder of the part that owns the relationships:
// "worksheets/sheet1.xml" from the workbook means xl/worksheets/sheet1.xml.
std::string rel(const std::string& id, const std::string& type, const std::string& target) {
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRelType + type + "\" Target=\"" + target + "\"/>";
}

// Quotes are kept, so the result fits between tags but not inside a quoted attribute. "a<b&c"
// becomes "a&lt;b&amp;c".
std::string xml_text(const std::string& s) {
    std::string out;
    for (const char ch : s) {
        if (ch == '<') {
            out += "&lt;";
        } else if (ch == '&') {
            out += "&amp;";
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

// With type "s" the value is a 0-based index into the strings given to `xlsx`, so c("A1", "0",
// "s") shows the first of them.
std::string c(const std::string& ref, const std::string& value, const std::string& type,
              const std::string& style) {
    return "<c r=\"" + ref + "\"" + (type.empty() ? "" : " t=\"" + type + "\"") +
           (style.empty() ? "" : " s=\"" + style + "\"") + "><v>" + value + "</v></c>";
}

// `n` is 1-based and should agree with the references of the cells; nothing here checks it.
std::string row(int n, const std::string& cells) {
    return "<row r=\"" + std::to_string(n) + "\">" + cells + "</row>";
}

// The dimension is A1 whatever the data holds, so it does not tell the real extent of the sheet.
std::string worksheet(const std::string& data) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
           "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
           "<dimension ref=\"A1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
           "<sheetFormatPr defaultRowHeight=\"15\"/><sheetData>" +
           data +
           "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\"/></worksheet>";
}

std::vector<std::uint8_t> xlsx(const std::vector<Sheet>& sheets, const std::vector<std::string>& strings,
                               bool date1904, const std::vector<support::Part>& extra) {
    std::string book =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    book += date1904 ? "<workbookPr date1904=\"1\"/>" : "<workbookPr/>";
    book += "<sheets>";
    std::string rels =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    std::vector<support::Part> parts;
    // One number ties three places together: sheets[0] becomes sheetId 1, relationship rId1 and
    // part sheet1.xml. A reader goes from the sheet list through the relationship to the part, so
    // they must stay in step.
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string n = std::to_string(i + 1);
        book += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        rels += rel("rId" + n, "worksheet", "worksheets/sheet" + n + ".xml");
        parts.push_back({"xl/worksheets/sheet" + n + ".xml", worksheet(sheets[i].data)});
    }
    book += "</sheets></workbook>";
    // These ids end in letters, so they cannot clash with rId1, rId2 and so on, however many
    // sheets there are.
    rels += rel("rIdS", "sharedStrings", "sharedStrings.xml") + rel("rIdT", "styles", "styles.xml");
    rels += "</Relationships>";
    std::string sst =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
        std::to_string(strings.size()) + "\">";
    // The order of the items is their index in the cells. The space attribute keeps blanks at the
    // ends of a text, which a reader might otherwise drop.
    for (const std::string& s : strings) sst += "<si><t xml:space=\"preserve\">" + xml_text(s) + "</t></si>";
    sst += "</sst>";
    // A cell's style is a position in cellXfs: s="3" is the fourth xf, which has format 164, the
    // date with time. A reader that looked in cellStyleXfs instead would take style 0 for a date.
    // Ids from 164 up need a numFmt entry; 14, 21 and 46 are built in and have none.
    const std::string styles =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"yyyy\\-mm\\-dd\\ hh:mm\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"[h]:mm\"/><numFmt numFmtId=\"166\" formatCode=\"0.0&quot; "
        "days&quot;\"/></numFmts>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
        "<cellXfs count=\"7\"><xf numFmtId=\"0\" fontId=\"0\"/><xf numFmtId=\"14\" applyNumberFormat=\"1\"/>"
        "<xf numFmtId=\"46\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/><xf numFmtId=\"166\"/>"
        "<xf numFmtId=\"21\"/></cellXfs></styleSheet>";
    // Added after the loop because the workbook and its relationships are complete only then; the
    // sheets move behind these parts.
    parts.insert(parts.begin(), {{"[Content_Types].xml",
                                  "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                  "content-types\"/>"},
                                 {"_rels/.rels",
                                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                  "relationships\">" +
                                      rel("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>"},
                                 {"xl/workbook.xml", book},
                                 {"xl/_rels/workbook.xml.rels", rels},
                                 {"xl/sharedStrings.xml", sst},
                                 {"xl/styles.xml", styles}});
    // A replaced part keeps its place in the package and a new one goes to the end. Added parts
    // are searched too, so of two extras with the same name the later one stays.
    for (const support::Part& e : extra) {
        bool replaced = false;
        for (support::Part& p : parts) {
            if (p.name == e.name) {
                p = e;
                replaced = true;
            }
        }
        if (!replaced) parts.push_back(e);
    }
    return support::make_zip(parts);
}

std::string tc(const std::string& attrs, const std::string& inner) {
    if (inner.empty()) return "<table:table-cell " + attrs + "/>";
    return "<table:table-cell " + attrs + ">" + inner + "</table:table-cell>";
}

std::string tr(const std::string& cells, const std::string& attrs) {
    return "<table:table-row" + (attrs.empty() ? "" : " " + attrs) + ">" + cells + "</table:table-row>";
}

// The column element spans 1024 columns whatever the rows hold, so it says nothing of the used
// width.
std::string table(const std::string& name, const std::string& rows) {
    return "<table:table table:name=\"" + name +
           "\" table:style-name=\"ta1\"><table:table-column table:number-columns-repeated=\"1024\"/>" + rows +
           "</table:table>";
}

// Cells and attributes may use the prefixes office, table and text, the ones declared here.
std::string content(const std::string& tables) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.3\">"
           "<office:automatic-styles/><office:body><office:spreadsheet>" +
           tables + "</office:spreadsheet></office:body></office:document-content>";
}

// OpenDocument wants the mimetype entry first in the zip and uncompressed, so the order of the two
// parts matters.
std::vector<std::uint8_t> ods(const std::string& tables) {
    return support::make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet", true},
                              {"content.xml", content(tables)}});
}

}  // namespace book
