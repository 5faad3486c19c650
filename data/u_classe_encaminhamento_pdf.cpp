/*
 * Gives the SQL and field rules for ENCAMINHAMENTO_PDF, which holds the stored PDF and certificate
 * of a guide per unit. Get_SQL returns the whole-table query and its empty and keyed filters. It
 * can also return two narrow queries that fetch only the file columns, one by guide and unit and
 * one by protocol. The rule and flag methods follow the same pattern as the other table classes,
 * with ID_GUIA_ENCA as the key.
 */
#include "data/u_classe_encaminhamento_pdf.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase = "SELECT * FROM ENCAMINHAMENTO_PDF ";

// Returns the file only once it counts as released: either DATA is at least one day before today,
// or PDF_CERTIFICADO is present. A row dated today without a certificate is left out, while the
// same row dated yesterday is returned.
constexpr const char* kLiberado =
    "SELECT PDF_ARQUIVO, PDF_CERTIFICADO FROM ENCAMINHAMENTO_PDF "
    "WHERE (ID_GUIA_ENCA = :ID_GUIA_ENCA) AND (CD_UNIDADE = :CD_UNIDADE) "
    "AND ((DATA <= CURRENT_DATE - 1) OR (PDF_CERTIFICADO IS NOT NULL)) ";

constexpr const char* kProtocolo =
    "SELECT PDF_ARQUIVO, PDF_CERTIFICADO FROM ENCAMINHAMENTO_PDF "
    "WHERE (CD_PROTOCOLO = :CD_PROTOCOLO) ";

constexpr RegraCampo kRegras[] = {
    {.nome = "ID_GUIA_ENCA", .rotulo = "ID_GUIA_ENCA", .obrigatorio = true},
    {.nome = "CD_UNIDADE", .rotulo = "CD_UNIDADE", .obrigatorio = true},
    {.nome = "CD_USUARIO", .rotulo = "CD_USUARIO", .obrigatorio = true},
    {.nome = "DATA", .rotulo = "DATA", .obrigatorio = true},
    {.nome = "CD_PROTOCOLO", .rotulo = "CD_PROTOCOLO", .tamanho = 100},
    {.nome = "PDF_ARQUIVO", .rotulo = "PDF_ARQUIVO"},
    {.nome = "PDF_CERTIFICADO", .rotulo = "PDF_CERTIFICADO", .tamanho = 50},
};

constexpr const char* kChaves[] = {"ID_GUIA_ENCA"};

}  // namespace

std::string TEncaminhamento_pdf::Get_SQL(int TipoSQL) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            return std::string(kBase) + " WHERE ID_GUIA_ENCA = -1 ";
        case 2:
            return std::string(kBase) + " WHERE (ID_GUIA_ENCA = :ID_GUIA_ENCA) AND (CD_UNIDADE = :CD_UNIDADE) ";
        case 3:
            return kLiberado;
        case 5:
            return kProtocolo;
        default:
            return {};
    }
}

void TEncaminhamento_pdf::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TEncaminhamento_pdf::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                           const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TEncaminhamento_pdf::SetProviderFlags(TUniClientDataSet& sqlDS) {
    // kBase joins nothing, so the list of columns without flags is empty.
    AplicaFlags(sqlDS, kChaves, std::span<const char* const>{});
}

}  // namespace ondaria
