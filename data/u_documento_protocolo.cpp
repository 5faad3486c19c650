/*
 * Turns a typed protocol into a stored signed document in two reads. NormalizaProtocolo trims and
 * upper-cases the text and accepts only A-Z and digits. ResolveProtocolo then looks the protocol
 * up in the index table, maps the index row's ORIGEM through ClasseDaOrigem to an entity class and
 * a Get_SQL variant, and runs that class's query with the same bound protocol. The situation field
 * records how far this chain got, so a caller can tell a missing index row from an unknown origin
 * or a missing PDF.
 */
#include "data/u_documento_protocolo.hpp"

#include "base/texto.hpp"
#include "data/conexao.hpp"
#include "data/u_classe_atestado_pdf.hpp"
#include "data/u_classe_encaminhamento_pdf.hpp"
#include "data/u_classe_fichaatendimento_pdf.hpp"
#include "data/u_classe_receita_pdf.hpp"

namespace ondaria {

std::optional<std::string> NormalizaProtocolo(std::string_view digitado) {
    const std::string p = maiusculas(apara(std::string(digitado)));
    // The length is checked after trimming, so surrounding blanks do not count toward the limit;
    // upper-casing first lets "abc1" pass the A-Z test as "ABC1".
    if (p.empty() || p.size() > kTamanhoMaxProtocolo) return std::nullopt;
    for (const char c : p)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
    return p;
}

const ClasseEntidade* ClasseDaOrigem(std::string_view origem, int& variante) {
    variante = 4;
    if (origem == "FICHAATENDIMENTO_PDF") return &classe<TFichaatendimento_pdf>();
    if (origem == "RECEITA_PDF") return &classe<TReceita_pdf>();
    if (origem == "ATESTADO_PDF") return &classe<TAtestado_pdf>();
    if (origem == "ENCAMINHAMENTO_PDF") {
        variante = 5;
        return &classe<TEncaminhamento_pdf>();
    }
    variante = 0;
    return nullptr;
}

DocumentoAssinado ResolveProtocolo(Conexao& conexao, const std::string& protocolo) {
    using S = DocumentoAssinado::Situacao;
    DocumentoAssinado r;
    Params p;
    p.set("CD_PROTOCOLO", protocolo);
    const DataPacket indice = conexao.select(kSQL_DocumentoProtocolo, p);
    if (indice.linhas.empty()) return r;
    // col_origem starts one past the last column, so an index without an ORIGEM column leaves
    // origem empty, which ClasseDaOrigem then rejects.
    size_t col_origem = indice.campos.size();
    for (size_t i = 0; i < indice.campos.size(); ++i)
        if (maiusculas(indice.campos[i].name) == "ORIGEM") col_origem = i;
    if (col_origem < indice.campos.size()) r.origem = indice.linhas[0].atual[col_origem].as_string();
    int variante = 0;
    const ClasseEntidade* c = ClasseDaOrigem(r.origem, variante);
    if (!c) {
        r.situacao = S::NaoResolvido;
        return r;
    }
    // The document query reuses the same parameter set and reads the PDF from column 0 and the
    // certificate from column 1, so a result with fewer than two columns counts as no document.
    const DataPacket doc = conexao.select(c->Get_SQL(variante), p);
    r.situacao = S::SemDocumento;
    if (doc.linhas.empty() || doc.campos.size() < 2) return r;
    const Value& pdf = doc.linhas[0].atual[0];
    const Value& cert = doc.linhas[0].atual[1];
    if (pdf.is_null()) return r;
    r.situacao = S::Encontrado;
    r.pdf = pdf.as_string();
    if (!cert.is_null()) r.certificado = cert.as_string();
    return r;
}

}  // namespace ondaria
