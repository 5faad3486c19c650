// Report templates as the layout manager and the stored layouts give them: any text either
// loads, or raises TemplateError and leaves the report as it was; what loads saves to a template
// that loads again to the same design.
#include "reports/relatorio.hpp"
#include "tests/fuzz/fuzz.hpp"

using namespace ondaria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
    TppReport rel("ppFuzz");
    rel.ensure_band(TppBandType::Detail, "ppDetalhe", 10).add("TppLabel", "lblAntes");
    const std::string antes = rel.template_text();
    try {
        rel.load_template_text(fuzz::texto(dados, n));
    } catch (const TemplateError&) {
        fuzz::exige(rel.template_text() == antes, "um modelo recusado mudou o relatório");
        return 0;
    }
    const std::string salvo = rel.template_text();
    TppReport de_novo("ppFuzz");
    try {
        de_novo.load_template_text(salvo);
    } catch (const TemplateError& e) {
        fuzz::falha(std::string("o modelo salvo não carrega: ") + e.what());
    }
    fuzz::exige(de_novo.template_text() == salvo, "o modelo salvo carrega diferente");
    return 0;
}
