// What a citizen types beside a printed document: the web key of a laboratory request or of a
// referral guide, a signed document's protocol, and the second datum (a birth date or a health
// card number). Each reads to a value of its kind or to nothing; a value read gives back the key.
#include "data/u_criptografa.hpp"
#include "data/u_documento_protocolo.hpp"
#include "services/u_laudo_regras.hpp"
#include "tests/fuzz/fuzz.hpp"

using namespace ondaria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
    const std::string digitado = fuzz::texto(dados, n);
    TEvCriptografa web = criptoWeb();

    if (const auto nr = LeChaveWebRequisicao(web, digitado))
        fuzz::exige(nr->size() == 11, "requisição sem 11 caracteres");
    if (const auto nr = LeChaveLaudo(web, digitado)) {
        fuzz::exige(nr->size() == 11 && nr->find_first_not_of("0123456789") == std::string::npos,
                    "chave de laudo que não dá 11 dígitos");
        TEvCriptografa outra = criptoWeb();
        fuzz::exige(LeChaveLaudo(outra, GeraChaveWebRequisicao(outra, *nr)) == nr, "a chave do laudo não volta");
    }
    for (const int64_t deslocamento : {int64_t{0}, int64_t{1000000}}) {
        if (const auto guia = LeChaveWebGuia(web, digitado, deslocamento)) {
            TEvCriptografa outra = criptoWeb();
            fuzz::exige(LeChaveWebGuia(outra, GeraChaveWebGuia(outra, *guia, deslocamento), deslocamento) == guia,
                        "a chave da guia não volta");
        }
    }

    // The cipher is its own inverse, for any text and key.
    TEvCriptografa c(digitado.empty() ? std::string("K") : digitado.substr(0, 7));
    c.SetText(digitado);
    TEvCriptografa d(c.Key());
    d.SetCriptoHex(c.CriptoHex());
    fuzz::exige(d.Text() == digitado && d.CriptoBin() == c.CriptoBin(), "o texto decifrado não é o cifrado");

    if (const auto p = NormalizaProtocolo(digitado))
        fuzz::exige(!p->empty() && p->size() <= kTamanhoMaxProtocolo &&
                        p->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") == std::string::npos,
                    "protocolo normalizado com caracteres impróprios");

    const DadoPaciente dado = LeDadoPaciente(digitado);
    if (dado.tipo == DadoPaciente::Nascimento) fuzz::exige(dado.nascimento.valid(), "nascimento inválido aceito");
    if (dado.tipo == DadoPaciente::Cartao) fuzz::exige(dado.cartao.size() == 15, "cartão sem 15 dígitos");
    return 0;
}
