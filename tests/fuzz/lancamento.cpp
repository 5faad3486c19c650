// The launch by the main system: the input is the user record as the main system writes it
// (JSON, Windows-1252 or UTF-8), enciphered here as it would be and handed to the launch in the
// address parameter "user". A launch is refused, raises the missing-field error, or sets
// databases that are among the permitted ones.
#include "sessao/lancamento.hpp"

#include "base/erros.hpp"
#include "tests/fuzz/fuzz.hpp"

using namespace ondaria;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t n) {
    static const std::vector<std::string> permitidos = {"/srv/velto/DADOS/ORVO.FDB", "/srv/velto/DADOS/SYSTEM.DAT",
                                                        "/srv/velto/DADOS/ORVO_FOTOS.FDB"};
    TEvCriptografa cifra = criptoMarvento();
    cifra.SetText(fuzz::texto(dados, n));
    TuMM mm("/tmp/ondaria-fuzz-sessao/");
    try {
        const ResultadoLancamento r = AplicaLancamento(mm, {{"user", cifra.CriptoHex()}}, permitidos);
        fuzz::exige(r.recusado != mm.LancadoComUsuario, "lançamento recusado e com usuário ao mesmo tempo");
        if (r.recusado) {
            fuzz::exige(mm.CAM_BANCO.empty() && mm.CAM_LOG.empty() && mm.CAM_FOTOS.empty(),
                        "lançamento recusado com bancos definidos");
            return 0;
        }
        for (const std::string* b : {&mm.CAM_BANCO, &mm.CAM_LOG, &mm.CAM_FOTOS})
            fuzz::exige(banco_permitido(*b, permitidos), "lançamento aceito com um banco fora da instalação");
    } catch (const DatabaseError&) {
        // The record's first object lacks a path column.
        fuzz::exige(mm.CAM_BANCO.empty(), "erro de campo com o banco definido");
        return 0;
    }
    // What the session reads of the record afterwards, and keeps of it while it rests.
    for (auto ler : {&TdmConexao::getCODIGO, &TdmConexao::getNOME, &TdmConexao::getCD_PERFIL,
                     &TdmConexao::getCODIGO_CRIP, &TdmConexao::getSECAOPAI}) {
        try {
            (mm.dmConexao.*ler)();
        } catch (const DatabaseError&) {
        }
    }
    (void)mm.registro_lancamento();
    return 0;
}
