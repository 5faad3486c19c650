/*
 * Supplies the SQL texts, field rules and three-column key (unit, year, prescription number) of
 * RECEITA_PDF. Get_SQL appends filters to a base query that ends in a blank. Two variants read
 * just the PDF and certificate columns: one by key under a release rule, one by protocol.
 */
#include "data/u_classe_receita_pdf.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase = "SELECT * FROM RECEITA_PDF ";

// A prescription's PDF is returned only once it is signed (PDF_CERTIFICADO not null) or dated at
// least one day before the server's date. An unsigned row dated today returns nothing until
// tomorrow.
constexpr const char* kLiberado =
    "SELECT PDF_ARQUIVO, PDF_CERTIFICADO FROM RECEITA_PDF WHERE (CD_UNIDADE = :CD_UNIDADE) "
    "AND (ANO_RECEITA = :ANO_RECEITA) AND (CD_RECEITA = :CD_RECEITA) "
    "AND ((DATA <= CURRENT_DATE - 1) OR (PDF_CERTIFICADO IS NOT NULL)) ";

// Looks up by protocol alone, with none of kLiberado's date or signature condition.
constexpr const char* kProtocolo =
    "SELECT PDF_ARQUIVO, PDF_CERTIFICADO FROM RECEITA_PDF WHERE (CD_PROTOCOLO = :CD_PROTOCOLO) ";

constexpr RegraCampo kRegras[] = {
    {.nome = "CD_UNIDADE", .rotulo = "CD_UNIDADE", .obrigatorio = true},
    {.nome = "ANO_RECEITA", .rotulo = "ANO_RECEITA", .obrigatorio = true},
    {.nome = "CD_RECEITA", .rotulo = "CD_RECEITA", .obrigatorio = true},
    {.nome = "NFICHA", .rotulo = "NFICHA", .obrigatorio = true},
    {.nome = "CD_USUARIO", .rotulo = "CD_USUARIO", .obrigatorio = true},
    {.nome = "DATA", .rotulo = "DATA", .obrigatorio = true},
    {.nome = "CD_PROTOCOLO", .rotulo = "CD_PROTOCOLO", .tamanho = 100},
    {.nome = "PDF_ARQUIVO", .rotulo = "PDF_ARQUIVO"},
    {.nome = "PDF_CERTIFICADO", .rotulo = "PDF_CERTIFICADO", .tamanho = 50},
};

constexpr const char* kChaves[] = {"CD_UNIDADE", "ANO_RECEITA", "CD_RECEITA"};

}  // namespace

std::string TReceita_pdf::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            // Filters on -1 for unit and sheet, giving the columns with no rows as long as no row
            // is stored with those values.
            return std::string(kBase) + " WHERE (CD_UNIDADE = -1) " + "AND (NFICHA = -1)";
        case 2:
            // All three key parts are required, so at most one prescription comes back.
            return std::string(kBase) + " WHERE (CD_UNIDADE = :CD_UNIDADE) " + "AND (ANO_RECEITA = :ANO_RECEITA) " +
                   "AND (CD_RECEITA = :CD_RECEITA) ";
        case 3:
            return kLiberado;
        case 4:
            return kProtocolo;
        default:
            return {};
    }
}

void TReceita_pdf::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TReceita_pdf::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                    const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TReceita_pdf::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, std::span<const char* const>{});
}

}  // namespace ondaria
