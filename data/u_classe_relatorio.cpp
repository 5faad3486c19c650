/*
 * Supplies the SQL texts, field rules and NOME key of RELATORIO, and normalizes origin keys
 * through OrigemGravada. Every query that returns whole layouts also computes FLG_IMP, which
 * kSemFlags keeps out of the provider flags. The overload of Get_SQL that takes a current text
 * lets a caller keep its dataset's SQL for a variant the class does not have.
 */
#include "data/u_classe_relatorio.hpp"

#include "base/texto.hpp"

namespace ondaria {

namespace {

constexpr const char* kBase = "SELECT R.*, COALESCE(R.FLG_PADRAO,'N') AS FLG_IMP FROM RELATORIO R ";

constexpr const char* kPorOrigem =
    "SELECT R.*, COALESCE(R.FLG_PADRAO,'N') AS FLG_IMP FROM RELATORIO R WHERE (R.ORIGEM = :ORIGEM) ";

// FIRST 1 returns a single default even when several layouts of the origin carry FLG_PADRAO 'S'.
// With no ORDER BY, which one is returned is not fixed.
constexpr const char* kPadrao =
    "SELECT FIRST 1 R.*, COALESCE(R.FLG_PADRAO,'N') AS FLG_IMP FROM RELATORIO R "
    "WHERE (R.ORIGEM = :ORIGEM) AND (R.FLG_PADRAO='S') ";

constexpr const char* kNomes =
    "SELECT R.NOME, COALESCE(R.FLG_PADRAO,'N') AS FLG_IMP FROM RELATORIO R "
    "WHERE (R.ORIGEM = :ORIGEM) ";

// FLG_IMP per unit: 'S' for a layout exclusive to :CD_UNIDADE; 'N' for every other layout when the
// origin has one exclusive to that unit; otherwise FLG_PADRAO as stored, which may be null. With a
// default A and a layout B exclusive to unit 5, unit 5 gets A 'N' and B 'S', while unit 7 gets A
// 'S' and B its own flag.
constexpr const char* kPorUnidade =
    "SELECT R.NOME, R.DESCRICAO, R.CD_UNIDADE_EXCLUSIVA, R.FLG_PADRAO, CASE "
    "WHEN R.CD_UNIDADE_EXCLUSIVA = :CD_UNIDADE THEN 'S'      WHEN EXISTS(SELECT * "
    "FROM RELATORIO WHERE (ORIGEM = R.ORIGEM) AND (CD_UNIDADE_EXCLUSIVA IS NOT NULL) "
    "AND (CD_UNIDADE_EXCLUSIVA = :CD_UNIDADE)) THEN 'N'      ELSE R.FLG_PADRAO END AS FLG_IMP "
    "FROM RELATORIO R WHERE (ORIGEM = :ORIGEM) ";

constexpr RegraCampo kRegras[] = {
    {.nome = "NOME", .rotulo = "Nome", .obrigatorio = true, .tamanho = 20},
    {.nome = "DESCRICAO", .rotulo = "Descrição", .tamanho = 60},
    {.nome = "ORIGEM", .rotulo = "Origem", .tamanho = 25},
    {.nome = "LAYOUT", .rotulo = "Layout"},
    {.nome = "LAYOUT_ANTERIOR", .rotulo = "Layout Anterior"},
    {.nome = "FLG_PADRAO", .rotulo = "Padrão"},
    {.nome = "ID_RELATORIO", .rotulo = "ID"},
    {.nome = "CD_UNIDADE_EXCLUSIVA", .rotulo = "Unidade Exclusiva"},
    {.nome = "FLG_IMP", .rotulo = "Imprime"},
};

constexpr const char* kChaves[] = {"NOME"};
constexpr const char* kSemFlags[] = {"FLG_IMP"};

}  // namespace

std::string TRelatorio::OrigemGravada(std::string_view origem) {
    constexpr size_t kTamanhoOrigem = 25;
    const std::string m = maiusculas(std::string(origem));
    size_t caracteres = 0, i = 0;
    for (; i < m.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted. The loop
        // stops at the lead byte of the 26th character, so the cut never splits a character.
        // "ONDARIA_CART_VACINA_NACIONAL" stops at index 25 and keeps "ONDARIA_CART_VACINA_NACIO";
        // a text of 25 characters or fewer, or an empty one, comes back whole.
        if ((static_cast<unsigned char>(m[i]) & 0xC0) == 0x80) continue;
        if (++caracteres > kTamanhoOrigem) break;
    }
    return m.substr(0, i);
}

std::string TRelatorio::Get_SQL(int TipoSQL, const std::string& textoAtual) {
    switch (TipoSQL) {
        case 0:
        case 9:
            return kBase;
        case 1:
            return std::string(kBase) + " WHERE R.NOME IS NULL";
        case 2:
            return std::string(kBase) + " WHERE R.NOME = :NOME";
        case 3:
            return kPorOrigem;
        case 4:
            return std::string(kBase) + " WHERE R.ID_RELATORIO = :ID_RELATORIO";
        case 5:
            return kPadrao;
        case 6:
            return kNomes;
        case 7:
            return kPorUnidade;
        default:
            // An unknown variant returns textoAtual, so the caller's existing text survives.
            return textoAtual;
    }
}

void TRelatorio::SetFieldsProperties(TUniClientDataSet& CDS) {
    PropriedadesDeCada(CDS, &SetFieldProperty);
}

void TRelatorio::SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                  const std::string& strLookupField) {
    AplicaRegra(CDS, strFieldName, strLookupField, kRegras);
}

void TRelatorio::SetProviderFlags(TUniClientDataSet& sqlDS) {
    AplicaFlags(sqlDS, kChaves, kSemFlags);
}

}  // namespace ondaria
