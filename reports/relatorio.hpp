#pragma once
// The band report model: a report with its page settings, bands, groups and printable
// components, the data pipelines that bind components to client datasets, and the registry
// of program handlers that the components and bands run while printing.
//
// Positions and sizes are in millimetres from the top left of the band (or of the region that
// holds the component); font sizes and line weights are in points.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/u_UniClientDataSet.hpp"
#include "data/valor.hpp"

namespace ondaria {

class TppReport;
class TppBand;
class TppComponent;

/// A field as a data pipeline lists it for designers and layout exports.
struct TppField {
    std::string FieldName;
    std::string FieldAlias;  // the label a designer shows
    FieldType DataType = FieldType::String;
    int FieldLength = 0;
    std::string DisplayFormat;
};

/// A data pipeline: a client dataset as the report sees it, known by its component name and by
/// the user name that designers show. Fields is rebuilt from the dataset by
/// TClasse_Base::AddFields_DBPipeline; printing reads the dataset itself.
struct TppDBPipeline {
    std::string Name;
    std::string UserName;
    TUniClientDataSet* DataSource = nullptr;
    std::vector<TppField> Fields;
};

struct TppFont {
    std::string Name = "Draft 10cpi";
    double Size = 10;
    bool Bold = false, Italic = false, Underline = false;
    uint32_t Color = 0x000000;  // 0xRRGGBB
};

enum class TppAlign { Left, Center, Right };
enum class TppPenStyle { Solid, Dot, Dash };
enum class TppShapeType { Rectangle, RoundRect, Ellipse };
/// How a sub-report's rows fill its columns: down each column first, or across each line first.
enum class TppColumnTraversal { TopToBottom, LeftToRight };

/// Which value a system variable prints.
enum class TppVarType { PageNo, PageCount, PageNoDesc, PageSetDesc, PrintDate, PrintDateTime, PrintTime };

/// The kinds of component the engine knows; texts first (TppTipoEhTexto relies on the order).
enum class TppTipo {
    Label,
    DBText,
    Memo,
    DBMemo,
    Variable,
    SystemVariable,
    Line,
    Shape,
    Image,
    DBImage,
    Region,
    SubReport,
    Outro
};

/// The kind a class name names (Outro for a name the engine does not know).
TppTipo TppTipoDe(std::string_view classe);
/// Labels, memos, data texts, variables and system variables.
inline bool TppTipoEhTexto(TppTipo t) {
    return t <= TppTipo::SystemVariable;
}

/// A component's class name ("TppLabel", ...) with its kind, resolved when the name is set: once
/// when a template loads or a component is made, never while printing. Reads and compares as the
/// name.
class TppClasse {
public:
    TppClasse() = default;
    TppClasse(std::string nome) : m_nome(std::move(nome)), m_tipo(TppTipoDe(m_nome)) {}  // NOLINT: set from a name
    TppClasse(const char* nome) : TppClasse(std::string(nome)) {}                        // NOLINT
    const std::string& nome() const { return m_nome; }
    TppTipo tipo() const { return m_tipo; }
    operator const std::string&() const { return m_nome; }  // NOLINT: reads as the name
    friend bool operator==(const TppClasse& a, std::string_view b) { return a.m_nome == b; }

private:
    std::string m_nome;
    TppTipo m_tipo = TppTipo::Outro;
};

/// A printable component. One type for every kind; Class says which (the names designers
/// know: "TppLabel", "TppDBText", "TppDBMemo", "TppMemo", "TppVariable", "TppSystemVariable",
/// "TppLine", "TppShape", "TppImage", "TppDBImage", "TppRegion", "TppSubReport").
class TppComponent {
public:
    TppClasse Class;
    std::string Name;
    double Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    TppFont Font;
    TppAlign TextAlignment = TppAlign::Left;
    /// Fixed text of labels and memos, and the last text printed by data-aware components.
    std::string Caption;
    /// Data-aware components: pipeline (component or user name) and field.
    std::string DataPipeline, DataField;
    /// Display format: a date pattern ("dd/mm/yyyy") or a number pattern ("#,##0.00").
    std::string DisplayFormat;
    /// Memos grow with their text; labels wrap when WordWrap is set.
    bool Stretch = false, WordWrap = false, AutoSize = false;
    // Lines and shapes.
    double Weight = 0.75;
    TppPenStyle PenStyle = TppPenStyle::Solid;
    bool Vertical = false;
    TppShapeType Shape = TppShapeType::Rectangle;
    uint32_t BrushColor = 0xFFFFFF;
    bool Filled = false;
    /// System variables.
    TppVarType VarType = TppVarType::PageNo;
    /// Variables: the value kept between prints (a calculation handler changes it).
    Value VarValue;
    /// Images of TppImage: the picture's bytes (JPEG or PNG).
    std::string Picture;
    /// Images keep their aspect ratio inside the box when set.
    bool MaintainAspectRatio = true;
    /// Regions: the components inside, positioned from the region's top left. A region with a
    /// visible border draws it with the pen.
    std::vector<std::unique_ptr<TppComponent>> Children;
    bool Border = false;
    /// Sub-reports: the child report printed here, in Columns columns.
    std::unique_ptr<TppReport> SubReport;
    int Columns = 1;
    /// Left to right: each line of Columns rows ends where its tallest row ends, and a line
    /// that does not fit the page goes whole to the next one.
    TppColumnTraversal ColumnTraversal = TppColumnTraversal::TopToBottom;

    TppComponent() = default;
    TppComponent(std::string cls, std::string name) : Class(std::move(cls)), Name(std::move(name)) {}
    std::unique_ptr<TppComponent> clone() const;
};

enum class TppBandType { Title, Header, Detail, Summary, Footer, GroupHeader, GroupFooter };

class TppBand {
public:
    TppBandType Type = TppBandType::Detail;
    std::string Name;
    double Height = 0;
    bool Visible = true;
    /// A detail band with PrintHeight dynamic grows with its stretching memos and sub-reports,
    /// and with variables whose height a handler set (or whose text needs more lines).
    bool DynamicHeight = true;
    /// A group header whose BeforePrint handler sets this starts its group on a new page, as the
    /// group's own NewPage does: the data decides. Never in templates.
    bool NewPage = false;
    std::vector<std::unique_ptr<TppComponent>> Components;

    TppComponent& add(std::string cls, std::string name);
    std::unique_ptr<TppBand> clone() const;
};

class TppGroup {
public:
    std::string Name;
    /// The field whose change of value starts a new group (of the report's main pipeline).
    std::string BreakName;
    bool NewPage = false;
    bool KeepTogether = false;
    std::unique_ptr<TppBand> Header, Footer;
};

/// Paper and margins (millimetres). "Custom" uses the width and height given here.
struct TppPrinterSetup {
    std::string PaperName = "A4";
    double PaperWidth = 210, PaperHeight = 297;
    double MarginLeft = 6.35, MarginTop = 6.35, MarginRight = 6.35, MarginBottom = 6.35;
    bool Landscape = false;
    /// Size of a named paper (A4, A5, A3, Letter, Legal); false for an unknown name.
    static bool paper_size(const std::string& name, double& width, double& height);
    /// Sets the paper by name: known names take their size; "Custom" keeps the size given.
    void set_paper_name(const std::string& name);
};

struct TppPDFSettings {
    std::string Author, Title;
    bool EncryptSettings = false;
    int ImageCompressionLevel = 25;
};

enum class TppNoDataBehavior { BlankPage, NoPages };

// Handlers the program binds to components and bands by name.
using TppComponentEvent = std::function<void(TppComponent&)>;
using TppGetTextEvent = std::function<void(TppComponent&, std::string& text)>;
using TppCalcEvent = std::function<void(TppComponent&, Value& value)>;
using TppBandEvent = std::function<void(TppBand&)>;

/// The program's handlers, bound by component (or band) name and event name ("OnPrint",
/// "OnGetText", "OnCalc", "BeforePrint", "AfterPrint").
///
/// Templates never hold handlers; they only name components. A handler registered here under a
/// component's name runs for whatever component of that name the report holds when it prints,
/// so loading a stored or edited template keeps the program's behaviour without capturing and
/// re-assigning method pointers around each load. Registering again under the same names
/// replaces the handler.
class TppEventRegistry {
public:
    void on_print(const std::string& component, TppComponentEvent h) { m_print[component] = std::move(h); }
    void on_get_text(const std::string& component, TppGetTextEvent h) { m_text[component] = std::move(h); }
    void on_calc(const std::string& component, TppCalcEvent h) { m_calc[component] = std::move(h); }
    void before_print(const std::string& band, TppBandEvent h) { m_band_before[band] = std::move(h); }
    void after_print(const std::string& band, TppBandEvent h) { m_band_after[band] = std::move(h); }

    const TppComponentEvent* find_print(const std::string& c) const { return find(m_print, c); }
    const TppGetTextEvent* find_get_text(const std::string& c) const { return find(m_text, c); }
    const TppCalcEvent* find_calc(const std::string& c) const { return find(m_calc, c); }
    const TppBandEvent* find_before(const std::string& b) const { return find(m_band_before, b); }
    const TppBandEvent* find_after(const std::string& b) const { return find(m_band_after, b); }
    /// "component.event" of every registered handler, sorted.
    std::vector<std::string> names() const;

private:
    template <class M>
    static const typename M::mapped_type* find(const M& m, const std::string& k) {
        if (m.empty()) return nullptr;  // most reports bind few kinds of handler
        auto it = m.find(k);
        return it == m.end() ? nullptr : &it->second;
    }
    std::map<std::string, TppComponentEvent> m_print;
    std::map<std::string, TppGetTextEvent> m_text;
    std::map<std::string, TppCalcEvent> m_calc;
    std::map<std::string, TppBandEvent> m_band_before, m_band_after;
};

/// Version of the template format that save_template writes.
inline constexpr int kTemplateVersion = 1;

/// A template that cannot be read (not JSON, another format, a newer version, a bad value).
struct TemplateError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class TppReport {
public:
    explicit TppReport(std::string name = "ppReport") : Name(std::move(name)) {}
    TppReport(const TppReport&) = delete;
    TppReport& operator=(const TppReport&) = delete;

    // Design: saved in and loaded from templates.
    std::string Name;
    std::string Description;
    TppPrinterSetup PrinterSetup;
    /// The main pipeline (component or user name); its rows drive the detail band.
    std::string DataPipeline;
    std::vector<std::unique_ptr<TppBand>> Bands;
    std::vector<std::unique_ptr<TppGroup>> Groups;

    // Output settings, read by the print preview and the PDF device.
    /// "Screen", "Printer", "PDF", ...: how the document is meant to reach the citizen.
    std::string DeviceType = "Screen";
    std::string DefaultFileDeviceType = "PDF";
    TppPDFSettings PDFSettings;
    bool AllowPrintToFile = false;
    bool EmailSettingsEnabled = false;
    TppNoDataBehavior NoDataBehavior = TppNoDataBehavior::BlankPage;
    /// Export items that the preview offers (hidden unless a report is handed over).
    std::vector<std::string> ExportItems{".DOC (Word)", ".XLS (Excel)"};

    // Program side: never in templates.
    /// A marker the program's handlers may test (for example who the print is for).
    int Tag = 0;
    std::vector<TppDBPipeline*> Pipelines;
    TppEventRegistry Events;

    /// The band of a type (nullptr when the report has none); Detail when several, the first.
    TppBand* band(TppBandType t) const;
    /// Creates (or gives) the band of a type.
    TppBand& ensure_band(TppBandType t, const std::string& name = {}, double height = 0);
    TppGroup& add_group(const std::string& name, const std::string& break_name);
    /// The component of that name (case-insensitive) in any band, region or group band; nullptr
    /// when none. While the report prints, from an index of the names (see TppFixedDesign).
    TppComponent* find_component(std::string_view name) const;
    /// The pipeline whose component name or user name is given (case-insensitive).
    TppDBPipeline* find_pipeline(const std::string& name) const;
    void add_pipeline(TppDBPipeline& p);

    // Templates (the format is described in reports/TEMPLATE.md).
    void save_template(std::ostream& out) const;
    void load_template(std::istream& in);
    std::string template_text() const;
    void load_template_text(const std::string& text);
    void save_template_file(const std::filesystem::path& path) const;
    void load_template_file(const std::filesystem::path& path);
    /// Copies the design (not pipelines, handlers or output settings) of another report.
    void copy_design(const TppReport& other);
    /// Empties the design.
    void clear_design();

private:
    friend class TppFixedDesign;
    struct IndiceNomes;
    std::shared_ptr<const IndiceNomes> m_nomes;  // while a TppFixedDesign lives
};

/// While it lives the report's design stays as it is (no component is added, removed or
/// renamed; a print holds one, as the engine keeps pointers to the components while it runs the
/// handlers) and find_component answers from an index of the names: the handlers of a report
/// look components up for every row. A second one for the same report shares the first's index.
class TppFixedDesign {
public:
    explicit TppFixedDesign(TppReport& report);
    ~TppFixedDesign();
    TppFixedDesign(const TppFixedDesign&) = delete;
    TppFixedDesign& operator=(const TppFixedDesign&) = delete;

private:
    TppReport& m_report;
    bool m_owner = false;
};

/// Writes a report as PDF: the report's PDF settings, the output file and the report that
/// publishes the pages.
class TppPDFDevice {
public:
    TppPDFSettings PDFSettings;
    std::filesystem::path FileName;
    TppReport* Publisher = nullptr;
    /// Pages written by the last print.
    int PageCount = 0;
    /// Lays the report out and writes the file; throws std::runtime_error on failure.
    void print();
};

/// Prints a report to a PDF file (a PDF device with the report's own settings); gives the pages.
int print_to_pdf(TppReport& report, const std::filesystem::path& file);

/// Whether the engine can draw a picture's bytes: JPEG, PNG, or an uncompressed Windows bitmap
/// (BMP of 1, 4, 8, 16, 24 or 32 bits, converted when printed). False with the reason for
/// anything else (a compressed bitmap, a truncated file, another format).
bool figura_legivel(const std::string& dados, std::string* motivo = nullptr);

/// The installed font family that a design's font name prints with ("Draft 10cpi" ->
/// "DejaVu Sans Mono", "Roman 20cpi" -> "Liberation Serif", "Arial" -> "Liberation Sans").
std::string installed_font(const std::string& design_font);

/// A field value as reports print it: dates dd/mm/yyyy, times hh:mm, decimal comma; a display
/// format overrides (date patterns, or number patterns such as "#,##0.00").
std::string format_report_value(const Value& v, FieldType type, const std::string& display_format);

}  // namespace ondaria
