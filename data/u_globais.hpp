#pragma once
// The session globals that the data layer reads: where the three databases are, the calling
// user, the versions of the database client and server. The session main module holds them.

#include <string>

namespace ondaria {

struct TGlobaisSessao {
    std::string CAM_BANCO;
    std::string CAM_LOG;
    std::string CAM_FOTOS;
    std::string CAM_SESSAO;
    std::string CAM_TELA;
    std::string CAM_PROTOCOLO;
    std::string VELTO_MODULO;
    std::string US_CODIGO, US_NOME, US_LOGIN, US_SENHA;
    bool _GravaLog = false;
    std::string FB_Versao_Conexao, FB_Versao_Banco;
    std::string _UrlDossiva;
    bool _IntegradoDossiva = false;
};

}  // namespace ondaria
