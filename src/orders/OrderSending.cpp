#include "OrderSending.h"

#include "catalogue/Catalogue.h"
#include "catalogue/FtpProxy.h"
#include "orders/OrderFile.h"
#include "orders/OrderTransfer.h"
#include "update/UpdateFiles.h"

PreparedOrder prepareOrder(Catalogue& catalogue, std::vector<OrderLine> lines) {
    PreparedOrder order;
    order.endpoint = catalogueFtpEndpoint(catalogue);
    if (order.endpoint.host.isEmpty())
        throw FtpNotConfiguredError(catalogue.homeFolder());
    order.key = nextOrderKey(catalogue.connection);
    order.lines = std::move(lines);
    order.path =
        writeOrderFile(updateFolder(catalogue.homeFolder()), catalogue.customerFileStem,
                       catalogue.customerCode, catalogue.customerCodeVersion, order.key, order.lines);
    return order;
}

void uploadOrder(ftp::FtpSession& session, const PreparedOrder& order) {
    uploadOrderFile(session, order.path);
}

void storeSentOrder(db::Connection& conn, const PreparedOrder& order) {
    saveOrder(conn, order.lines, OrderStatus::Sent, order.key);
}

int sendOrder(Catalogue& catalogue, std::vector<OrderLine> lines) {
    const PreparedOrder order = prepareOrder(catalogue, std::move(lines));
    {
        ftp::FtpSession session(order.endpoint);
        uploadOrder(session, order);
    }
    storeSentOrder(catalogue.connection, order);
    return order.key;
}
