// PowerPoint conversion speed on a generated 200-slide deck with speaker notes, tables and pictures:
// `pptx::open` (target 40 ms) beside a python3 standard-library extractor (zipfile + ElementTree) that
// pulls the same slides' and notes' text from the same file (target ratio >= 10). The extractor's time is
// shown for the whole process and for its extraction alone, as it measures itself.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ostrel_content/pptx/pptx.hpp"
#include "support/docx_sample.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace pptx = ostrel_content::pptx;

constexpr int kSlides = 200;
// The 20 pictures of this size add 20 * 65,536 = 1,310,720 bytes to the package before any
// packing.
constexpr std::size_t kPictureBytes = 64 * 1024;

const std::string kNs =
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"";
const std::string kRelNs = "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"";
// The common start of the relationship types; deck() appends "slide", "slideLayout", "notesSlide"
// or "image". The peer script finds notes pages by the ending "/notesSlide", so that suffix must
// stay as it is.
const std::string kType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// props is spliced into the open a:rPr start tag, so it must be empty or begin with a space, as "
// b=\"1\"" does. The sentence goes in without XML escaping.
std::string run(std::mt19937& rng, const char* props) {
    return std::string("<a:r><a:rPr lang=\"en-GB\" sz=\"2000\" dirty=\"0\"") + props +
           "><a:solidFill><a:schemeClr val=\"tx1\"/></a:solidFill><a:latin "
           "typeface=\"Calibri\"/></a:rPr><a:t>" +
           support::sample_sentence(rng, 8) + "</a:t></a:r>";
}

// ph and paragraphs are inserted as raw XML, so the caller passes complete elements. An empty
// paragraphs string gives a text body with no paragraph, as notes() does for the slide image.
std::string shape(int id, const std::string& ph, const std::string& paragraphs) {
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"" + std::to_string(id) +
           "\" name=\"Shape\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr><p:nvPr>" + ph +
           "</p:nvPr></p:nvSpPr><p:spPr><a:xfrm><a:off x=\"838200\" y=\"365125\"/><a:ext cx=\"10515600\" "
           "cy=\"1325563\"/></a:xfrm></p:spPr><p:txBody><a:bodyPr><a:normAutofit/></a:bodyPr><a:lstStyle/>" +
           paragraphs + "</p:txBody></p:sp>";
}

// Builds one paragraph of two runs, the first plain and the second carrying props, so formatting
// changes in the middle of a paragraph. Level 0 leaves a:pPr out altogether.
std::string para(std::mt19937& rng, int level, const char* props) {
    return "<a:p>" + (level ? "<a:pPr lvl=\"" + std::to_string(level) + "\"/>" : std::string()) +
           run(rng, "") + run(rng, props) + "<a:endParaRPr lang=\"en-GB\" dirty=\"0\"/></a:p>";
}

// Every slide gets a title and a body; n, counted from 1, decides the extras. Slide 5 has a
// picture, slide 10 has both a table and a picture, and slide 11 has neither.
std::string slide(std::mt19937& rng, int n) {
    std::string x = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<p:sld " + kNs +
                    "><p:cSld><p:spTree><p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/>"
                    "</p:nvGrpSpPr><p:grpSpPr/>";
    x += shape(2, "<p:ph type=\"title\"/>", "<a:p>" + run(rng, "") + "</a:p>");
    std::string body;
    // Levels run 0, 1, 2 and repeat while italic and bold alternate: i = 0 is level 0 italic, i =
    // 1 level 1 bold, i = 3 level 0 bold. List nesting and emphasis therefore vary independently.
    for (int i = 0; i < 8; ++i) body += para(rng, i % 3, i % 2 ? " b=\"1\"" : " i=\"1\"");
    x += shape(3, "<p:ph idx=\"1\"/>", body);
    // With 200 slides this makes 20 tables of 5 rows by 4 columns, and each cell holds a full
    // two-run paragraph.
    if (n % 10 == 0) {
        x += "<p:graphicFrame><a:graphic><a:graphicData><a:tbl><a:tblPr firstRow=\"1\"/><a:tblGrid/>";
        for (int r = 0; r < 5; ++r) {
            x += "<a:tr h=\"370840\">";
            for (int c = 0; c < 4; ++c)
                x += "<a:tc><a:txBody><a:bodyPr/>" + para(rng, 0, "") + "</a:txBody></a:tc>";
            x += "</a:tr>";
        }
        x += "</a:tbl></a:graphicData></a:graphic></p:graphicFrame>";
    }
    // 40 of the 200 slides show a picture. The embed id rId3 must match the image relationship
    // that deck() writes for each slide; the two are tied by nothing but this string.
    if (n % 5 == 0) {
        x += "<p:pic><p:nvPicPr><p:cNvPr id=\"5\" name=\"Picture 4\" descr=\"Figure " + std::to_string(n) +
             "\"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed=\"rId3\"/><a:stretch>"
             "<a:fillRect/></a:stretch></p:blipFill><p:spPr/></p:pic>";
    }
    return x + "</p:spTree></p:cSld></p:sld>";
}

// Three placeholders make up a notes page: the slide image, the body and the slide number. Only
// the body holds generated sentences, in four paragraphs at levels 0, 1, 0, 1; the number is the
// fixed text "1".
std::string notes(std::mt19937& rng) {
    std::string body;
    for (int i = 0; i < 4; ++i) body += para(rng, i % 2, "");
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<p:notes " + kNs +
           "><p:cSld><p:spTree>" + shape(2, "<p:ph type=\"sldImg\"/>", "") +
           shape(3, "<p:ph type=\"body\" idx=\"1\"/>", body) +
           shape(4, "<p:ph type=\"sldNum\" sz=\"quarter\" idx=\"5\"/>",
                 "<a:p><a:r><a:t>1</a:t></a:r></a:p>") +
           "</p:spTree></p:cSld></p:notes>";
}

std::vector<std::uint8_t> deck() {
    // The fixed seed repeats the same deck from run to run. One generator serves slides, notes and
    // pictures in turn, so an added or removed draw changes all the content generated after it.
    std::mt19937 rng(7);
    std::vector<std::pair<std::string, std::string>> parts;
    std::string pres = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<p:presentation " +
                       kNs + "><p:sldIdLst>";
    std::string rels = "<Relationships " + kRelNs + ">";
    for (int n = 1; n <= kSlides; ++n) {
        const std::string s = std::to_string(n);
        // Slide ids run from 256 for n = 1 to 455 for n = 200, because the format reserves values
        // below 256. The r:id must equal the Id written to rels on the next line, since slide
        // order is resolved through that pair.
        pres += "<p:sldId id=\"" + std::to_string(255 + n) + "\" r:id=\"rId" + s + "\"/>";
        rels += "<Relationship Id=\"rId" + s + "\" Type=\"" + kType + "slide\" Target=\"slides/slide" + s +
                ".xml\"/>";
        parts.emplace_back("ppt/slides/slide" + s + ".xml", slide(rng, n));
        // Targets are relative to ppt/slides, hence the "../". Five slides in a row name the same
        // image and the numbers wrap after 20: n = 5 gives 4 / 5 % 20 + 1 = 1, n = 100 gives 20,
        // and n = 105 gives 1 again. Each image is thus shown on two slides.
        parts.emplace_back(
            "ppt/slides/_rels/slide" + s + ".xml.rels",
            "<Relationships " + kRelNs + "><Relationship Id=\"rId1\" Type=\"" + kType +
                "slideLayout\" Target=\"../slideLayouts/slideLayout2.xml\"/><Relationship Id=\"rId2\" "
                "Type=\"" +
                kType + "notesSlide\" Target=\"../notesSlides/notesSlide" + s +
                ".xml\"/><Relationship Id=\"rId3\" Type=\"" + kType + "image\" Target=\"../media/image" +
                std::to_string((n - 1) / 5 % 20 + 1) + ".png\"/></Relationships>");
        parts.emplace_back("ppt/notesSlides/notesSlide" + s + ".xml", notes(rng));
    }
    // These two parts can be closed only after the loop, which adds one entry per slide to both.
    parts.emplace_back("ppt/presentation.xml", pres + "</p:sldIdLst></p:presentation>");
    parts.emplace_back("ppt/_rels/presentation.xml.rels", rels + "</Relationships>");
    for (int i = 1; i <= 20; ++i) {
        std::string bytes(kPictureBytes, '\0');
        // Random bytes hardly compress, so the pictures keep their weight however they are packed.
        // They are not real PNG data, only a payload under that name.
        for (char& c : bytes) c = static_cast<char>(rng());
        parts.emplace_back("ppt/media/image" + std::to_string(i) + ".png", std::move(bytes));
    }

    return support::zip_package(parts);
}

// Slide order through the presentation's relationships, each slide's text and its notes page's text.
const char* const kPeer = R"(import sys, time, zipfile, posixpath
import xml.etree.ElementTree as ET
t0 = time.perf_counter()
P = '{http://schemas.openxmlformats.org/presentationml/2006/main}'
A = '{http://schemas.openxmlformats.org/drawingml/2006/main}'
R = '{http://schemas.openxmlformats.org/officeDocument/2006/relationships}'
Q = '{http://schemas.openxmlformats.org/package/2006/relationships}'
def rels(z, name):
    try: root = ET.fromstring(z.read(name))
    except KeyError: return {}
    return {r.get('Id'): (r.get('Type'), r.get('Target')) for r in root.iter(Q + 'Relationship')}
def text(xml):
    return '\n'.join(''.join(t.text or '' for t in p.iter(A + 't')) for p in ET.fromstring(xml).iter(A + 'p'))
out = []
with zipfile.ZipFile(sys.argv[1]) as z:
    pr = rels(z, 'ppt/_rels/presentation.xml.rels')
    for s in ET.fromstring(z.read('ppt/presentation.xml')).iter(P + 'sldId'):
        path = posixpath.normpath('ppt/' + pr[s.get(R + 'id')][1])
        d, f = posixpath.split(path)
        out.append(text(z.read(path)))
        for t, target in rels(z, d + '/_rels/' + f + '.rels').values():
            if t.endswith('/notesSlide'):
                out.append(text(z.read(posixpath.normpath(d + '/' + target))))
print('%.3f %d' % ((time.perf_counter() - t0) * 1000, sum(map(len, out))))
)";

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main() {
    const auto bytes = deck();
    std::printf("pptx: %d slides with notes, package %.1f MB\n", kSlides,
                static_cast<double>(bytes.size()) / 1e6);

    // Larger than any real timing, so the first run always replaces it.
    double ours = 1e18;
    std::size_t markdown = 0;
    std::size_t pictures = 0;
    for (int i = 0; i < 10; ++i) {
        // pptx::open is handed its bytes by move, so each run needs its own copy. Making it before
        // t0 keeps the copying out of the measured time.
        auto copy = bytes;
        const auto t0 = Clock::now();
        const auto r = pptx::open(std::move(copy));
        // The clock is read before r goes out of scope, so destroying the result is not counted.
        ours = std::min(ours, ms_since(t0));
        if (!r) {
            std::printf("conversion failed\n");
            return 1;
        }
        markdown = r->markdown.size();
        pictures = r->pictures.size();
    }
    std::printf(
        "  pptx::open                 %8.1f ms  (target 40 ms; %zu bytes of Markdown, %zu pictures)\n", ours,
        markdown, pictures);

    const auto dir = std::filesystem::temp_directory_path() / ("pptx_bench." + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Both files are written by unnamed streams that close at the end of their statements, so
    // python3 finds them complete.
    std::ofstream(dir / "deck.pptx", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::ofstream(dir / "peer.py") << kPeer;
    const std::string cmd =
        "python3 '" + (dir / "peer.py").string() + "' '" + (dir / "deck.pptx").string() + "'";

    double whole = 1e18;
    double inner = 1e18;
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
        const auto t0 = Clock::now();
        // The clock is already running here, so whole includes starting the shell and the
        // interpreter, while the script's own clock starts after its imports.
        FILE* pipe = ::popen(cmd.c_str(), "r");
        double ms = -1;
        std::size_t chars = 0;
        // The script prints one line, the milliseconds and a character count, and both must parse.
        // A missing python3 leaves the pipe empty and ends the loop through ok.
        ok = pipe && std::fscanf(pipe, "%lf %zu", &ms, &chars) == 2;
        // pclose stands before "&& ok" so that the child is waited for even when the parse failed.
        // It also makes whole last until the process has ended.
        if (pipe) ok = ::pclose(pipe) == 0 && ok;
        whole = std::min(whole, ms_since(t0));
        inner = std::min(inner, ms);
    }
    if (!ok) {
        std::printf("  python3 zipfile+ElementTree  failed or missing\n");
    } else {
        std::printf("  python3 zipfile+ElementTree %7.1f ms  ratio %.1f (target >= 10)\n", whole,
                    whole / ours);
        std::printf("    its extraction alone     %8.1f ms  ratio %.1f\n", inner, inner / ours);
    }
    std::filesystem::remove_all(dir);
    // Failure of the peer is only printed; the exit status is 1 solely when pptx::open fails.
    return 0;
}
