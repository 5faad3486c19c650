#pragma once
// The connection module of a session: the calling user's record from the launch parameter and
// the database paths of the installation.

#include <functional>
#include <optional>
#include <string>

#include "data/u_UniClientDataSet.hpp"
#include "data/u_configuracao.hpp"
#include "data/u_dm.hpp"
#include "data/u_globais.hpp"

namespace ondaria {

/// The installation's files folder, where Config.ini lives (a setting), ending in "/".
inline const std::string& pasta_arquivos() {
    return ajustes().pasta_arquivos;
}

/// The installation path of a kind, from Config.ini ([Conexao]). Kind "B": the data folder.
std::string CaminhoSistema(const std::string& tipo, const Ajustes& ajustes = ondaria::ajustes());
/// The same, reading a given ini text (for tests and tools).
std::string CaminhoSistemaDe(const std::string& texto_ini, const std::string& tipo);

/// The user JSON (an array of objects) as a data packet: string fields of 256 characters named
/// after the keys of the first object; values trimmed, empty ones null. Throws on anything else.
DataPacket JSONParaDados(const std::string& json);

class TdmConexao {
public:
    /// dm: the session's data module, made when first asked for.
    TdmConexao(TGlobaisSessao& globais, const Ajustes& ajustes, std::function<Tdm&()> dm)
        : m_globais(globais), m_ajustes(ajustes), m_dm(std::move(dm)) {}

    /// The calling user's record (one row, the launch's columns).
    TUniClientDataSet& cdsUser();
    std::string _DBCONEXAO, _LGCONEXAO, _FTCONEXAO;
    /// The user record as a data packet (what a rest keeps of it).
    DataPacket usuario() const;
    /// Takes a user record up again; cdsUser is filled from it when first used.
    void retoma_usuario(DataPacket usuario);

    /// Loads cdsUser from the launch JSON; true when it holds a row.
    bool CarregaVariaveisGlobais(const std::string& strJSON);
    /// Reads the user row CODIGO = 1 of the main database into cdsUser.
    void CarregaUsuarioPadrao();

    std::string getCAMINHODB();
    std::string getCAMINHOLOG();
    std::string getCAMINHOFOTOS();
    std::string getCODIGO();
    std::string getNOME();
    std::string getNOMECOMPLETO();
    std::string getCD_MEDICO();
    std::string getCD_PERFIL();
    std::string getCD_PROF();
    std::string getSECAOPAI();
    std::string getCODIGO_CRIP();
    std::string getDE_CARGO();
    std::string getPERMITE_PUBLICAR_REL();

private:
    std::string coluna(const char* nome);
    TGlobaisSessao& m_globais;
    const Ajustes& m_ajustes;
    std::function<Tdm&()> m_dm;
    TUniClientDataSet m_cdsUser{"cdsUser"};
    /// A record taken up again, not yet in cdsUser (its field objects are made only when used).
    std::optional<DataPacket> m_usuario;
};

}  // namespace ondaria
