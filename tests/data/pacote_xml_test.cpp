// XML data packets: what is written reads back the same, and what is no packet is refused.
#include <gtest/gtest.h>

#include "data/u_pacote_xml.hpp"

namespace ondaria {
namespace {

TEST(PacoteXML, TextosVoltamIguaisEEntradasRuinsSaoRecusadas) {
    const std::string dificil = "a \"b\" & <c> 'd'\r\nção\t;";
    const std::string xml = PacoteXMLTextos({{"FORMNAME", 100}, {"OUTRO", 50}}, {{dificil, ""}, {"x", "y"}});
    const PacoteLido p = LePacoteXML(xml);
    ASSERT_EQ(p.campos.size(), 2u);
    EXPECT_EQ(p.campos[0].nome, "FORMNAME");
    EXPECT_EQ(p.campos[0].tipo, "string");
    EXPECT_EQ(p.campos[1].largura, 50);
    ASSERT_EQ(p.linhas.size(), 2u);
    EXPECT_EQ(p.linhas[0].at("FORMNAME"), dificil);
    EXPECT_EQ(p.linhas[0].at("OUTRO"), "");
    EXPECT_EQ(p.linhas[1].at("OUTRO"), "y");

    // A dataset with typed fields: types and null values as packets write them.
    TUniClientDataSet ds("cdsX");
    ds.create_dataset({{"N", FieldType::Integer}, {"D", FieldType::Date}, {"V", FieldType::Float}});
    ds.append();
    ds["N"].set_value(7);
    ds["D"].set_value(Date{2027, 3, 5});
    ds.post();
    const PacoteLido q = LePacoteXML(PacoteXML(ds));
    EXPECT_EQ(q.campos[1].tipo, "date");
    EXPECT_EQ(q.linhas.at(0).at("N"), "7");
    EXPECT_EQ(q.linhas.at(0).at("D"), "20270305");
    EXPECT_EQ(q.linhas.at(0).count("V"), 0u);
    EXPECT_TRUE(LePacoteXML(PacoteXML(ds, true)).linhas.empty());

    for (const char* ruim :
         {"", "texto", "<DATAPACKET>", "<!DOCTYPE x [<!ENTITY a 'b'>]><DATAPACKET></DATAPACKET>",
          "<DATAPACKET><ROW A=\"&xxe;\"/></DATAPACKET>", "<DATAPACKET><ROW A=\"1\" A=\"2\"/></DATAPACKET>", "<OUTRO/>"})
        EXPECT_THROW(LePacoteXML(ruim), ErroPacoteXML) << ruim;
}

}  // namespace
}  // namespace ondaria
