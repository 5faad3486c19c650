/*
 * Builds the SQL for stored certificate PDFs and tells the shared base helpers how to show and
 * update their columns. Get_SQL picks a query by its variant number. SetFieldsProperties hands
 * SetFieldProperty to PropriedadesDeCada, and SetFieldProperty applies the kRegras entry for one
 * column. SetProviderFlags names the three-column key.
 */
#include "data/u_classe_atestado_pdf.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase = "SELECT * FROM ATESTADO_PDF";

// A row passes once it carries a certificate or once its DATA is at least a day old. A document
// made on day D is returned from D+1, or at once if PDF_CERTIFICADO is set. Only the two file
// columns are read.
constexpr const char* kLiberado =
    "SELECT PDF_ARQUIVO, PDF_CERTIFICADO FROM ATESTADO_PDF WHERE (CD_UNIDADE = :CD_UNIDADE) "
    "AND (NFICHA = :NFICHA) AND (CD_ATESTADO = :CD_ATESTADO) AND ((DATA <= CURRENT_DATE - 1) "
    "OR (PDF_CERTIFICADO IS NOT NULL)) ";

constexpr const char* kProtocolo =
    "SELECT PDF_ARQUIVO, PDF_CERTIFICADO FROM ATESTADO_PDF WHERE (CD_PROTOCOLO = :CD_PROTOCOLO) ";

constexpr RegraCampo kRegras[] = {
    {.nome = "CD_UNIDADE", .rotulo = "CD_UNIDADE", .obrigatorio = true},
    {.nome = "NFICHA", .rotulo = "NFICHA", .obrigatorio = true},
    {.nome = "CD_ATESTADO", .rotulo = "CD_ATESTADO", .obrigatorio = true},
    {.nome = "CD_USUARIO", .rotulo = "CD_USUARIO", .obrigatorio = true},
    {.nome = "DATA", .rotulo = "DATA", .obrigatorio = true},
    {.nome = "CD_PROTOCOLO", .rotulo = "CD_PROTOCOLO", .tamanho = 100},
    {.nome = "PDF_ARQUIVO", .rotulo = "PDF_ARQUIVO"},
    {.nome = "PDF_CERTIFICADO", .rotulo = "PDF_CERTIFICADO", .tamanho = 50},
};

// The composite key, in the same order as the three parameters of variant 2.
constexpr const char* kChaves[] = {"CD_UNIDADE", "NFICHA", "CD_ATESTADO"};

}  // namespace

std::string TAtestado_pdf::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            // Filtering every key column on -1 gives the column layout for an insert, provided no
            // stored row has that key.
            return std::string(kBase) + " WHERE (CD_UNIDADE = -1) " + "AND (NFICHA = -1) AND (CD_ATESTADO = -1)";
        case 2:
            return std::string(kBase) + " WHERE (CD_UNIDADE = :CD_UNIDADE) " + "AND (NFICHA = :NFICHA) " +
                   "AND (CD_ATESTADO = :CD_ATESTADO)";
        case 3:
            return kLiberado;
        case 4:
            return kProtocolo;
        default:
            return {};
    }
}

void TAtestado_pdf::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TAtestado_pdf::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                     const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TAtestado_pdf::SetProviderFlags(TUniClientDataSet& sqlDS) {
    // The empty span exempts no column: every query here reads ATESTADO_PDF alone, with no joined
    // columns.
    AplicaFlags(sqlDS, kChaves, std::span<const char* const>{});
}

}  // namespace ondaria
