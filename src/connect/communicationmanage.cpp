/*
 * Puts a USB, network or serial transport behind one interface and tracks the link state beside
 * it. The first open call creates the transport and later ones reuse it. The outcome sets the
 * state, which gates sends and reads together with the transport's own open check. A transport's
 * loss signal becomes LinkError and goes on as Exception.
 */
#include "communicationmanage.h"

#include "comcommunication.h"
#include "linklog.h"
#include "netcommunication.h"
#include "usbcommunication.h"

namespace communication {

CommunicationManage::CommunicationManage(QObject *parent) : CommunicationFactory(parent) {}

CommunicationManage::~CommunicationManage()
{
    // Close before the children go, so a transport's last signal still finds a whole manager.
    if (current != nullptr)
        current->closeLink();
}

// Success stores the caller's link type; failure stores LinkFailed (-1), which lets no traffic
// through.
bool CommunicationManage::finishOpen(bool opened, int openState)
{
    state = opened ? openState : LinkFailed;
    return opened;
}

bool CommunicationManage::openUsb()
{
    if (current == nullptr) {
        usbLink = new usbcommunication(this);
        current = usbLink;
        connect(usbLink, &usbcommunication::Error, this, &CommunicationManage::EX_Disconnect);
    }
    return finishOpen(current->openLink(), LinkUsb);
}

bool CommunicationManage::openNetwork(const QString &newHost, int newPort)
{
    host = newHost;
    port = newPort;
    if (current == nullptr) {
        netLink = new NetCommunication(host, port, this);
        current = netLink;
        connect(netLink, &NetCommunication::Error, this, &CommunicationManage::EX_Disconnect);
    }
    return finishOpen(current->openLink(), LinkNet);
}

bool CommunicationManage::openLink()
{
    if (current == nullptr) {
        serialLink = new ComCommunication(this);
        current = serialLink;
        connect(serialLink, &ComCommunication::EX_Disconnect, this,
                &CommunicationManage::EX_Disconnect);
    }
    return finishOpen(current->openLink(), LinkSerial);
}

bool CommunicationManage::isLinkOpen() const
{
    return current != nullptr && current->isLinkOpen();
}

void CommunicationManage::closeLink()
{
    // Only a positive state becomes LinkClosed: LinkUsb (3) turns to 0, while LinkError (-3)
    // survives the close and stays readable through linkState().
    if (state > 0)
        state = LinkClosed;
    if (current != nullptr)
        current->closeLink();
}

bool CommunicationManage::trafficAllowed() const
{
    // Both tests count: a transport may have closed while state still says LinkNet, and after a
    // loss state is LinkError whatever the transport reports.
    return isLinkOpen() && (state == LinkNet || state == LinkUsb);
}

void CommunicationManage::sendBytes(const QByteArray &bytes)
{
    if (!trafficAllowed())
        return;
    current->sendBytes(bytes);
    LINK_LOG << "data " << LINK_HEX(bytes);
}

QByteArray CommunicationManage::receiveBytes()
{
    if (!trafficAllowed())
        return {};
    return current->receiveBytes();
}

QString CommunicationManage::lastError() const
{
    return current != nullptr ? current->lastError() : QString();
}

int CommunicationManage::linkState() const
{
    return state;
}

void CommunicationManage::setLinkState(int newState)
{
    state = newState;
}

void CommunicationManage::EX_Disconnect()
{
    // Set before the signal, so a directly connected receiver already finds LinkError and its
    // sends are dropped.
    state = LinkError;
    emit Exception(LinkError);
}

} // namespace communication
