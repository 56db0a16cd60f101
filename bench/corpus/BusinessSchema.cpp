/*
 * Builds the SQL text for a synthetic business database. The schema script creates the database,
 * an order-number generator, five tables, a view, a trigger and a procedure. The load script fills
 * the tables with EXECUTE BLOCKs, each driven by its own Park–Miller state, and its row counts
 * come from BusinessScale. The keys script adds primary keys, foreign keys and indexes once the
 * load is done. filledIn replaces the {NEXT}, {CUSTOMERS}, {PRODUCTS}, {ORDERS}, {DOCUMENTS} and
 * {SEEDn} placeholders, so a given scale and seed always give the same text.
 */
#include "BusinessSchema.h"

#include "BusinessTables.h"
#include "FirebirdTools.h"

namespace corpus {
namespace {

// Park and Miller's generator: every value stays below 2^31, so products fit a BIGINT.
const std::string nextRandom = "X = MOD(X * 48271, 2147483647);";

// Mixes the seed and the table number into a state from 1 to 2147483646. The state is never 0,
// which the generator would keep at 0 forever. For example, seed 0 and table 1 give 40503 %
// 2147483646 + 1 = 40504.
std::string startOfRandom(std::uint32_t seed, int table) {
    // The arithmetic is 64-bit so that a 32-bit seed times 2654435761 cannot overflow.
    const std::uint64_t mixed = (std::uint64_t(seed) * 2654435761u + std::uint64_t(table) * 40503u);
    return std::to_string(mixed % 2147483646u + 1);
}

// The search resumes after the inserted text, so a replacement that contains from is not scanned
// again.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Seeds 1 to 4 go to the customers, products, orders and documents blocks in that order.
std::string filledIn(std::string text, const BusinessScale& scale, std::uint32_t seed) {
    replaceAll(text, "{NEXT}", nextRandom);
    replaceAll(text, "{CUSTOMERS}", std::to_string(scale.customers));
    replaceAll(text, "{PRODUCTS}", std::to_string(scale.products));
    replaceAll(text, "{ORDERS}", std::to_string(scale.orders));
    replaceAll(text, "{DOCUMENTS}", std::to_string(scale.documents));
    for (int table = 1; table <= 4; ++table)
        replaceAll(text, "{SEED" + std::to_string(table) + '}', startOfRandom(seed, table));
    return text;
}

// Word lists are fixed-width fields picked by SUBSTRING.
const char* const customersBlock = R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 1; DECLARE X BIGINT = {SEED1}; DECLARE K INTEGER;
DECLARE F VARCHAR(8); DECLARE L VARCHAR(8);
DECLARE FIRSTS VARCHAR(128) = 'Ana     Bruno   Carla   Diego   Elisa   Fabio   Gisele  Hugo    Iara    Joao    Karina  Luiz    Marta   Nelson  Olivia  Paulo   ';
DECLARE LASTS VARCHAR(128) = 'Silva   Santos  OliveiraSouza   Lima    Pereira Costa   Almeida Ribeiro Martins CarvalhoGomes   Rocha   Dias    Moreira Barbosa ';
DECLARE CITIES VARCHAR(160) = 'Sao Paulo           Rio de Janeiro      Belo Horizonte      Curitiba            Porto Alegre        Salvador            Recife              Fortaleza           ';
DECLARE STATES VARCHAR(16) = 'SPRJMGPRRSBAPECE';
BEGIN
  WHILE (I <= {CUSTOMERS}) DO BEGIN
    {NEXT} F = TRIM(SUBSTRING(FIRSTS FROM MOD(X, 16) * 8 + 1 FOR 8));
    {NEXT} L = TRIM(SUBSTRING(LASTS FROM MOD(X, 16) * 8 + 1 FOR 8));
    {NEXT} K = MOD(X, 8);
    INSERT INTO CUSTOMERS VALUES (:I, :F || ' ' || :L || ' ' || :I,
      IIF(MOD(:X, 10) = 0, NULL, LOWER(:F) || '.' || :I || '@exemplo.com.br'),
      IIF(MOD(:X, 23) = 0, NULL, TRIM(SUBSTRING(:CITIES FROM :K * 20 + 1 FOR 20))),
      SUBSTRING(:STATES FROM :K * 2 + 1 FOR 2), CAST(MOD(:X, 5000000) AS NUMERIC(15,2)) / 100,
      DATEADD(MOD(:X, 315360000) SECOND TO TIMESTAMP '2012-01-01 00:00:00'));
    I = I + 1;
  END
END^
COMMIT^
)";

// Every word takes exactly 8 characters, so MOD(X, 16) * 8 + 1 is the start of a word. For
// example, X mod 16 = 2 gives position 17, which is Compact.
const char* const productsBlock = R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 1; DECLARE X BIGINT = {SEED2}; DECLARE A VARCHAR(8); DECLARE N VARCHAR(8);
DECLARE ADJECTIVES VARCHAR(128) = 'Basic   Premium Compact Robust  Classic Smart   Eco     Heavy   Light   Mini    Maxi    Ultra   Pro     Simple  Deluxe  Royal   ';
DECLARE NOUNS VARCHAR(128) = 'Chair   Table   Lamp    Drill   Hammer  Kettle  Blender Router  Camera  Phone   Mouse   Screen  Cable   Shelf   Sofa    Mirror  ';
DECLARE CATEGORIES VARCHAR(32) = 'HOMETOOLELECOFFIGARDSPORTOYSFOOD';
BEGIN
  WHILE (I <= {PRODUCTS}) DO BEGIN
    {NEXT} A = TRIM(SUBSTRING(ADJECTIVES FROM MOD(X, 16) * 8 + 1 FOR 8));
    {NEXT} N = TRIM(SUBSTRING(NOUNS FROM MOD(X, 16) * 8 + 1 FOR 8));
    {NEXT}
    INSERT INTO PRODUCTS VALUES (:I, 'SKU-' || LPAD(:I, 6, '0') || '-' || MOD(:X, 97),
      :A || ' ' || :N || ' ' || MOD(:X, 1000), SUBSTRING(:CATEGORIES FROM MOD(:X, 8) * 4 + 1 FOR 4),
      CAST(MOD(:X, 99900) + 100 AS NUMERIC(15,2)) / 100, IIF(MOD(:X, 13) = 0, NULL, MOD(:X, 5000)),
      CAST(MOD(:X, 1000) AS BIGINT) * 10000000 + :I);
    I = I + 1;
  END
END^
COMMIT^
)";

// The items come first, so that the order's total is theirs; the keys come after the load.
const char* const ordersBlock = R"(EXECUTE BLOCK AS
DECLARE O INTEGER = 1; DECLARE IT INTEGER = 1; DECLARE X BIGINT = {SEED3};
DECLARE N INTEGER; DECLARE LN INTEGER; DECLARE Q INTEGER; DECLARE T NUMERIC(15,2);
DECLARE UP NUMERIC(15,2); DECLARE D DATE;
DECLARE NOTES VARCHAR(320) = 'Entregar no periodo da manha; cliente pede nota fiscal separada. Pagamento em duas parcelas no cartao. Retirar na loja do centro ate sexta-feira. Embalagem para presente, sem preco. Confirmar endereco por telefone antes do envio. Pedido feito pelo representante regional. Urgente!';
BEGIN
  WHILE (O <= {ORDERS}) DO BEGIN
    N = IIF(MOD(O, 2) = 0, 3, 2); LN = 1; T = 0;
    WHILE (LN <= N) DO BEGIN
      {NEXT} Q = MOD(X, 9) + 1;
      {NEXT} UP = CAST(MOD(X, 50000) + 99 AS NUMERIC(15,2)) / 100;
      INSERT INTO ORDER_ITEMS VALUES (:IT, :O, :LN, MOD(:X, {PRODUCTS}) + 1, :Q, :UP,
        IIF(MOD(:X, 7) = 0, CAST(MOD(:X, 500) AS NUMERIC(15,2)) / 100, NULL));
      T = T + Q * UP; IT = IT + 1; LN = LN + 1;
    END
    {NEXT} D = DATEADD(MOD(X, 4000) DAY TO DATE '2014-01-01');
    INSERT INTO ORDERS (ID, CUSTOMER_ID, ORDER_DATE, STATUS, TOTAL, NOTE, PLACED_AT)
      VALUES (:O, MOD(:X, {CUSTOMERS}) + 1, :D, SUBSTRING('NPSDC' FROM MOD(:X, 5) + 1 FOR 1), :T,
        IIF(MOD(:X, 3) = 0, NULL, SUBSTRING(:NOTES FROM MOD(:X, 200) + 1 FOR 20 + MOD(:X, 100))),
        DATEADD(MOD(:X, 86400) SECOND TO CAST(:D AS TIMESTAMP)));
    O = O + 1;
  END
END^
COMMIT^
)";

// Bodies of three sizes: a fifth larger than a 16 KB page, three tenths of some KB, the rest
// small; one in 97 has none. Each repeats a sentence of words picked for it.
const char* const documentsBlock = R"(EXECUTE BLOCK AS
DECLARE I INTEGER = 1; DECLARE X BIGINT = {SEED4}; DECLARE L INTEGER; DECLARE K INTEGER;
DECLARE S VARCHAR(200); DECLARE B VARCHAR(32000);
DECLARE WORDS VARCHAR(320) = 'contrato  fatura    cliente   entrega   produto   garantia  prazo     valor     pagamento desconto  estoque   pedido    nota      imposto   frete     servico   revisao   assinaturaclausula  anexo     vigencia  multa     reajuste  proposta  orcamento parcela   boleto    recibo    cadastro  endereco  telefone  historico ';
DECLARE KINDS VARCHAR(15) = 'CTRNFEPROORCREC';
BEGIN
  WHILE (I <= {DOCUMENTS}) DO BEGIN
    {NEXT}
    L = CASE WHEN MOD(I, 10) < 2 THEN 17000 + MOD(X, 13000)
             WHEN MOD(I, 10) < 5 THEN 2000 + MOD(X, 4000)
             ELSE 100 + MOD(X, 1400) END;
    S = ''; K = 0;
    WHILE (K < 14) DO BEGIN
      {NEXT} S = S || TRIM(SUBSTRING(WORDS FROM MOD(X, 32) * 10 + 1 FOR 10)) || ' ';
      K = K + 1;
    END
    B = 'Documento ' || I || '. ' || LPAD('', L, S);
    {NEXT}
    INSERT INTO DOCUMENTS VALUES (:I, IIF(MOD(:I, 5) = 0, NULL, MOD(:X, {CUSTOMERS}) + 1),
      'Documento ' || :I || ': ' || TRIM(SUBSTRING(:S FROM 1 FOR 60)),
      SUBSTRING(:KINDS FROM MOD(:X, 5) * 3 + 1 FOR 3),
      DATEADD(MOD(:X, 315360000) SECOND TO TIMESTAMP '2013-06-01 08:00:00'),
      IIF(MOD(:I, 97) = 0, NULL, :B));
    I = I + 1;
  END
END^
COMMIT^
)";

} // namespace

// SET TERM ^ lets the trigger and procedure bodies contain semicolons. The trigger fills NUMBER
// from GEN_ORDER_NUMBER when an insert leaves it null, which is what the insert in ordersBlock
// does, since it does not list NUMBER.
std::string schemaScript(const std::string& path, int pageSize, const std::string& user,
                         const std::string& password) {
    return "CREATE DATABASE " + sqlString(path) + " USER " + sqlString(user) + " PASSWORD " +
           sqlString(password) + " PAGE_SIZE " + std::to_string(pageSize) + ";\n" +
           "CREATE GENERATOR " + orderNumberGenerator + ";\n" + "SET GENERATOR " +
           orderNumberGenerator + " TO " + std::to_string(firstOrderNumber) + ";\n" +
           R"(CREATE TABLE CUSTOMERS (ID INTEGER NOT NULL, NAME VARCHAR(60) NOT NULL,
  EMAIL VARCHAR(80), CITY VARCHAR(40), STATE CHAR(2), CREDIT_LIMIT NUMERIC(15,2),
  CREATED_AT TIMESTAMP NOT NULL);
CREATE TABLE PRODUCTS (ID INTEGER NOT NULL, SKU VARCHAR(20) NOT NULL, TITLE VARCHAR(80) NOT NULL,
  CATEGORY CHAR(4), PRICE NUMERIC(15,2) NOT NULL, STOCK INTEGER, WEIGHT_GRAMS BIGINT);
CREATE TABLE ORDERS (ID INTEGER NOT NULL, NUMBER BIGINT NOT NULL, CUSTOMER_ID INTEGER NOT NULL,
  ORDER_DATE DATE NOT NULL, STATUS CHAR(1) NOT NULL, TOTAL NUMERIC(15,2) NOT NULL,
  NOTE VARCHAR(120), PLACED_AT TIMESTAMP);
CREATE TABLE ORDER_ITEMS (ID INTEGER NOT NULL, ORDER_ID INTEGER NOT NULL, LINE_NO INTEGER NOT NULL,
  PRODUCT_ID INTEGER NOT NULL, QUANTITY INTEGER NOT NULL, UNIT_PRICE NUMERIC(15,2) NOT NULL,
  DISCOUNT NUMERIC(15,2));
CREATE TABLE DOCUMENTS (ID INTEGER NOT NULL, CUSTOMER_ID INTEGER, TITLE VARCHAR(100) NOT NULL,
  KIND CHAR(3) NOT NULL, CREATED_AT TIMESTAMP, BODY BLOB SUB_TYPE TEXT);
CREATE VIEW V_ORDER_SUMMARY (ORDER_ID, ORDER_NUMBER, CUSTOMER_NAME, ORDER_DATE, TOTAL) AS
  SELECT O.ID, O.NUMBER, C.NAME, O.ORDER_DATE, O.TOTAL
  FROM ORDERS O JOIN CUSTOMERS C ON C.ID = O.CUSTOMER_ID;
SET TERM ^;
CREATE TRIGGER TR_ORDERS_NUMBER FOR ORDERS BEFORE INSERT AS
BEGIN
  IF (NEW.NUMBER IS NULL) THEN NEW.NUMBER = GEN_ID(GEN_ORDER_NUMBER, 1);
END^
CREATE PROCEDURE P_CUSTOMER_TOTALS (CUSTOMER_ID INTEGER)
  RETURNS (ORDER_COUNT INTEGER, AMOUNT NUMERIC(15,2)) AS
BEGIN
  SELECT COUNT(*), COALESCE(SUM(TOTAL), 0) FROM ORDERS WHERE CUSTOMER_ID = :CUSTOMER_ID
    INTO :ORDER_COUNT, :AMOUNT;
  SUSPEND;
END^
SET TERM ;^
COMMIT;
)";
}

// Customers and products are loaded before orders and documents, whose MOD(X, {CUSTOMERS}) + 1 and
// MOD(X, {PRODUCTS}) + 1 keep every reference between 1 and the row count. Each block commits its
// own rows.
std::string loadScript(const BusinessScale& scale, std::uint32_t seed) {
    return filledIn(std::string("SET TERM ^;\n") + customersBlock + productsBlock + ordersBlock +
                        documentsBlock + "SET TERM ;^\n",
                    scale, seed);
}

// Runs after the load, so each index is built once over the loaded rows instead of being updated
// on every insert. The foreign keys hold because every generated reference lies within the ids 1
// to N of its target table.
std::string keysScript() {
    return R"(ALTER TABLE CUSTOMERS ADD CONSTRAINT PK_CUSTOMERS PRIMARY KEY (ID);
ALTER TABLE PRODUCTS ADD CONSTRAINT PK_PRODUCTS PRIMARY KEY (ID);
ALTER TABLE ORDERS ADD CONSTRAINT PK_ORDERS PRIMARY KEY (ID);
ALTER TABLE ORDER_ITEMS ADD CONSTRAINT PK_ORDER_ITEMS PRIMARY KEY (ID);
ALTER TABLE DOCUMENTS ADD CONSTRAINT PK_DOCUMENTS PRIMARY KEY (ID);
ALTER TABLE ORDERS ADD CONSTRAINT FK_ORDERS_CUSTOMER FOREIGN KEY (CUSTOMER_ID)
  REFERENCES CUSTOMERS (ID);
ALTER TABLE ORDER_ITEMS ADD CONSTRAINT FK_ITEMS_ORDER FOREIGN KEY (ORDER_ID) REFERENCES ORDERS (ID);
ALTER TABLE ORDER_ITEMS ADD CONSTRAINT FK_ITEMS_PRODUCT FOREIGN KEY (PRODUCT_ID)
  REFERENCES PRODUCTS (ID);
ALTER TABLE DOCUMENTS ADD CONSTRAINT FK_DOCUMENTS_CUSTOMER FOREIGN KEY (CUSTOMER_ID)
  REFERENCES CUSTOMERS (ID);
CREATE UNIQUE INDEX UX_PRODUCTS_SKU ON PRODUCTS (SKU);
CREATE INDEX IX_CUSTOMERS_NAME ON CUSTOMERS (NAME);
CREATE INDEX IX_CUSTOMERS_CITY ON CUSTOMERS (CITY);
CREATE INDEX IX_ORDERS_DATE ON ORDERS (ORDER_DATE);
CREATE DESCENDING INDEX IX_ORDERS_PLACED_AT ON ORDERS (PLACED_AT);
COMMIT;
)";
}

} // namespace corpus
